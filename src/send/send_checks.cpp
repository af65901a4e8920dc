// Placeholder: the checks of the send modes replace this file.
#include "send/send_checks.h"
