// Loads the tuning values once at start-up: config.db of the program folder, or, when it is
// missing, the service's "/config.php" fetched once (with the defaults) and stored as config.db
// exactly as received.
#pragma once

#include <string>

#include "stream/TuningConfig.h"

// Sets `tuning` to the defaults and applies the file. 0 when a file was read or fetched and
// applied; -1 otherwise (the defaults stand).
int LoadTuningConfig(Tuning& tuning, const std::string& installationId);
