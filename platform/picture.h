// PNG pictures of the framebuffer.
#pragma once

#include <cstdio>
#include <string>

#include "platform/framebuffer.h"

// Writes `fb` to `file` as a 640 x 480 PNG with an 8-bit palette of the 16
// colours (pixel values are the colour indices). Does not close the file.
// Returns false and says why in *why when libpng or the file fails.
bool WritePng(std::FILE* file, const Framebuffer& fb, std::string* why);
