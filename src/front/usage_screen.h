// The banner line and the usage screen.
#pragma once

// The first line on the screen in every run.
inline constexpr const char kBannerLine[] = "Parlowen Version .1    Tarn #1 @7653";

// The banner line, ended.
void ShowBanner();
// The banner and the usage body, a whole screen of lines.
void ShowUsage();
