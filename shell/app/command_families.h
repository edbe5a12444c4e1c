// The one place that registers the handlers of every command family at start-up.
#pragma once

// Calls the registration function of each command family; InitApplication calls it once.
void RegisterAllCommandFamilies();
