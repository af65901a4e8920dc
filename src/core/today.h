// The system date, read once a run.
#pragma once

// Reads the system date and keeps its month and day in RunState.TodayMonth and TodayDay.
void KeepToday();
