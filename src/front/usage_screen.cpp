// The banner line and the usage screen.
#include "front/usage_screen.h"

#include "core/console.h"

namespace {

constexpr const char* kUsageBody[] = {
    "",
    "*  This \"OVER THE LIMIT\" system operates from Point A to Point B.  This",
    "   program dosen't send to Multiple Nodes.",
    "",
    "*  NOTE:->  The 30k Part Send is a new feature over Version 1.0 it sends",
    "     30k of the File per Day to the Destination Node then Re-Joins the",
    "     File the next day.  I added this feature to create a lower amount",
    "     of data working its way through the network.  This means that there",
    "     won't be 300k passing through 4 or 5 systems.  Please,  if your",
    "     transfer is involving 2+ systems use this feature to save everybody",
    "     a lot of grief.",
    "",
    "",
    "Recieve       USAGE: Parlowen.Exe [-r]",
    "Send          USAGE: Parlowen.Exe [-s] [Destination Node] [Filename.???]",
    "30k Part Send USAGE: Parlowen.Exe [-p] [Destination Node] [Filename.???]",
};

}  // namespace

void ShowBanner() {
  SayLine(kBannerLine);
}

void ShowUsage() {
  ShowBanner();
  for (const char* line : kUsageBody) SayLine(line);
}
