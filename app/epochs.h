// Moved to the catalog library; this name is kept for the includes that use it.
#pragma once

#include "catalog/epochs.h"
