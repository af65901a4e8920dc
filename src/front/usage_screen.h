// The banner line and the usage screen, and the help of "--help".
#pragma once

// The first line on the screen in every run.
inline constexpr const char kBannerLine[] = "Parlowen Version .1    Tarn #1 @7653";

// The banner line, ended.
void ShowBanner();
// The banner and the usage body, a whole screen of lines.
void ShowUsage();
// The answer to "--help", on standard output: how the program is run, its modes, environment,
// files and exit statuses, and where the guide is. The screen is left as it is.
void ShowHelp();
