// The numeric types every part of the program shares: the model computes in
// them, the console reads replies into them, the commands print them.
#pragma once

// The one floating type of all quantities: epochs, elements, angles,
// distances. A 64-bit IEEE double.
using Real = double;

// Intermediates held wider than a Real inside a routine: x87 extended
// precision (64-bit significand) on x86-64.
using Extended = long double;
