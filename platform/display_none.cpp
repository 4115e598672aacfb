#include "platform/display.h"

namespace {

// Shows nothing: for runs that only want the draw log or the PNG picture.
class NoneDisplay : public Display {
 public:
  const char* Name() const override { return "none"; }
  void Present(const Framebuffer&) override {}
  void PumpEvents(Console&) override {}
  bool ProducesKeys() const override { return false; }
  bool Watched() const override { return false; }
  void Close() override {}
};

}  // namespace

std::unique_ptr<Display> OpenNoneDisplay() { return std::make_unique<NoneDisplay>(); }

std::string BuiltDisplays() {
  std::string names;
  if (WindowDisplayBuilt()) names += "window ";
  if (TerminalDisplayBuilt()) names += "terminal ";
  return names + "none";
}
