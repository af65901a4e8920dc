// The daily step of a staged transfer, called by the receive scan for the first staged header.
#pragma once

void SendNextPart();
