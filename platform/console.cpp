#include "platform/console.h"
// (stub)
#include "platform/runerror.h"
namespace {
class StubIo : public ConsoleIo {
 public:
  int Read(uint8_t*, int, bool) override { return 0; }
  void WaitReadable(int) override {}
  void Write(std::string_view) override {}
  bool InputIsTerminal() const override { return false; }
  bool OutputIsTerminal() const override { return false; }
  void Sleep(int) override {}
  int64_t NowMs() override { return 0; }
};
Console* current = nullptr;
}  // namespace
ConsoleIo& StandardConsoleIo() {
  static StubIo io;
  return io;
}
Console::Console(ConsoleIo& io) : io_(io) {}
void Console::Start() {}
void Console::ClrScr() {}
bool Console::KeyPressed() { return false; }
void Console::Delay(uint16_t) {}
void Console::WriteLine(std::string_view) {}
Real Console::ReadReal() { return 0; }
int32_t Console::ReadWhole() { return 0; }
char Console::ReadChar() { return 0; }
std::string Console::ReadText(int) { return ""; }
void Console::SkipLine() {}
void Console::Check(uint32_t) {}
void Console::AttachDisplay(Display* d) { display_ = d; }
void Console::PushKey(uint8_t b) { keys_.push_back(b); }
void Console::PushBreak() { break_pending_ = true; }
bool Console::KeysCanArrive() { return false; }
Console& TheConsole() {
  static Console standard(StandardConsoleIo());
  return current ? *current : standard;
}
void SetTheConsole(Console* c) { current = c; }
void ClrScr() { TheConsole().ClrScr(); }
bool KeyPressed() { return TheConsole().KeyPressed(); }
void Delay(uint16_t ms) { TheConsole().Delay(ms); }
void SetTerminalScreenInUse(bool) {}
