// --posterior FILE: the samples of `orbitplot sample --out` in place of the
// elements, for the commands that predict from an orbit.
#pragma once

#include <string>

#include "app/cli/command_line.h"
#include "app/sources/element_options.h"

// Registers --posterior on `command`, in the group of the elements.
void AddPosteriorOption(CLI::App& command, TextOption& posterior);

// With --posterior, no other source of the elements nor their errors: the
// element options, --elements, --orb6, the error options, and with
// `sampling` --samples, --seed and --uncertainty (the samples are the
// posterior's). False with `problem`.
bool CheckPosteriorSource(const TextOption& posterior, const ElementOptions& elements,
                          const SamplingOptions* sampling, std::string& problem);
