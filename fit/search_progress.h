// A search's progress as one fraction over its stages, said through a
// callback of the settings from one thread at a time; it never goes back.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/real.h"

namespace fit_detail {

class SearchProgress {
 public:
  // `report` (may be empty: nothing is said) must outlive this.
  explicit SearchProgress(const std::function<void(double, const std::string&)>& report) : report_(report) {}
  // Enters the stage that ends at `end` (0..1) of the whole, with `parts`
  // parts (each 0..1 done) said as `text`.
  void Stage(Real end, size_t parts, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    begin_ = end_;
    end_ = end;
    parts_.assign(parts, 0);
    text_ = text;
  }
  // Part `part` of the stage is `done` (0..1) done; from any thread.
  void Part(size_t part, Real done) {
    if (!report_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (part < parts_.size()) parts_[part] = std::max(parts_[part], std::clamp<Real>(done, 0, 1));
    Real sum = 0;
    for (Real p : parts_) sum += p;
    const Real within = parts_.empty() ? 1 : sum / parts_.size();
    report_(begin_ + (end_ - begin_) * within, text_);
  }
  // A callback for the refinement of `part`.
  std::function<void(double, const std::string&)> ForPart(size_t part) {
    if (!report_) return nullptr;
    return [this, part](double done, const std::string&) { Part(part, done); };
  }

 private:
  const std::function<void(double, const std::string&)>& report_;
  std::mutex mutex_;
  Real begin_ = 0, end_ = 0;
  std::vector<Real> parts_;
  std::string text_;
};

}  // namespace fit_detail
