/*
 * Draws figures through function pointers of a separately loaded module. FigureFont fetches the
 * module's table and opens a font from it; the Render functions pass that font back to the same
 * table, so they need a successful Open first. WriteFigureFile runs the whole sequence: font,
 * file, drawing, commit.
 */
#include "app/output/figure.h"

#include <cstdio>

#include "app/output/exit_codes.h"

#include "chart/chart_module.h"
#include "platform/program_module.h"
#include "platform/safe_file.h"

FigureFont::~FigureFont() {
  // A non-null font_ implies module_ is set, because Open assigns it last.
  if (font_ != nullptr) module_->close_font(font_);
}

bool FigureFont::Open(std::string& problem) {
  if (module_ == nullptr) {
    std::string why;
    using Entry = const ChartModule* (*)();
    auto entry = reinterpret_cast<Entry>(ProgramModuleSymbol(kChartModuleFile, kChartModuleSymbol, &why));
    if (entry == nullptr) {
      problem = "cannot load the figure's drawing: " + why;
      return false;
    }
    module_ = entry();
  }
  font_ = module_->open_font(problem);
  return font_ != nullptr;
}

TextWidth FigureFont::Measure() const {
  // The pointers are captured by value, so the result does not refer to this object; it does use
  // the font the destructor closes, and must not be called after that.
  const ChartModule* module = module_;
  const ChartFont* font = font_;
  return [module, font](const std::string& text, double size, bool bold) {
    return module->width(*font, text, size, bold);
  };
}

bool RenderFigure(const ChartLayout& layout, ChartFormat format, const FigureFont& font,
                  const std::string& title, std::string& bytes, std::string& problem) {
  return font.module().render(layout, format, font.font(), title, bytes, problem);
}

bool RenderVelocityFigure(const VelocityChartLayout& layout, ChartFormat format, const FigureFont& font,
                          const std::string& title, std::string& bytes, std::string& problem) {
  return font.module().render_velocity(layout, format, font.font(), title, bytes, problem);
}

bool RenderCornerFigure(const CornerLayout& layout, ChartFormat format, const FigureFont& font,
                        const std::string& title, std::string& bytes, std::string& problem) {
  return font.module().render_corner(layout, format, font.font(), title, bytes, problem);
}

int WriteFigureFile(const char* command, const std::string& path, const FigureDrawing& draw) {
  FigureFont font;
  std::string problem;
  if (!font.Open(problem)) {
    std::fprintf(stderr, "%s: %s\n", command, problem.c_str());
    return kExitGraphicsNotInitialized;
  }
  SafeFile out;
  std::string why;
  // `why` is captured by reference, so each call prints the reason left by the Open or Commit that
  // has just failed.
  auto cannot_write = [&] {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", command, path.c_str(), why.c_str());
    return kExitCannotWrite;
  };
  if (!out.Open(path, &why)) return cannot_write();
  std::string bytes;
  if (!draw(font, bytes, problem)) {
    std::fprintf(stderr, "%s: %s\n", command, problem.c_str());
    return kExitInternal;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), out.Stream());
  if (!out.Commit(&why)) return cannot_write();
  return kExitOk;
}
