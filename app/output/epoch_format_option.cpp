/*
 * Looks the option's word up in a small table and writes `format` only on a match, so an unknown
 * word leaves the caller's value untouched as well as setting `problem`.
 */
#include "app/output/epoch_format_option.h"

#include <utility>

#include "app/sources/element_options.h"

bool ReadEpochFormat(const TextOption& option, EpochFormat& format, std::string& problem) {
  if (!option.Given()) return true;
  const std::pair<const char*, EpochFormat> names[] = {
      {"year", EpochFormat::kYear}, {"jd", EpochFormat::kJd}, {"mjd", EpochFormat::kMjd},
      {"iso", EpochFormat::kIso}};
  for (const auto& [name, value] : names)
    if (IsWord(option.text, name)) {
      format = value;
      return true;
    }
  problem = MalformedValue(option, "not an epoch format: use year, jd, mjd or iso");
  return false;
}
