/*
 * Registers --posterior and rejects the options that would compete with its samples. The check
 * stops at the first conflict, so `problem` names one option even when several clash.
 */
#include "app/sources/posterior_option.h"

#include <CLI/CLI.hpp>

void AddPosteriorOption(CLI::App& command, TextOption& posterior) {
  AddTextOption(command, "--posterior", posterior, "FILE",
                "the samples of orbitplot sample --out in place of\nthe elements (-: standard input)")
      ->group("elements");
}

bool CheckPosteriorSource(const TextOption& posterior, const ElementOptions& el, const SamplingOptions* sampling,
                          std::string& problem) {
  const std::string why = " (the posterior's samples give the elements)";
  // An absent option would fail here as well if its text is empty, so the caller asks for this
  // check only when --posterior is in use.
  if (posterior.text.empty()) {
    problem = "--posterior needs a file name (or - for standard input)";
    return false;
  }
  // ElementsGivenWith returns the complaint itself, empty when no element was given; the reason is
  // appended to it.
  problem = ElementsGivenWith(el, "--posterior");
  if (!problem.empty()) {
    problem += why;
    return false;
  }
  for (const TextOption* other : {&el.elements_file, &el.orb6_file, &el.reference})
    if (other->Given()) {
      problem = other->Name() + " cannot be used with --posterior" + why;
      return false;
    }
  if (const TextOption* error = FirstErrorGiven(el)) {
    problem = error->Name() + " cannot be used with --posterior (the spread of its samples is the error)";
    return false;
  }
  // Null stands for a command without sampling options, which leaves nothing more to check.
  if (sampling != nullptr) {
    for (const TextOption* option : {&sampling->samples, &sampling->seed})
      if (option->Given()) {
        problem = option->Name() + " cannot be used with --posterior (every sample of the file is used)";
        return false;
      }
    if (sampling->uncertainty) {
      problem = "--uncertainty cannot be used with --posterior (the spread of its samples is the error)";
      return false;
    }
  }
  return true;
}
