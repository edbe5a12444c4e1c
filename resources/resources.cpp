// The resource library's anchor: nothing here but the call tests use to name their dependency.
#include "resources/dialog_template.h"

namespace resources {

void EnsureResourcesLinked() {}

} // namespace resources
