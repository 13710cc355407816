#pragma once

namespace tools {

// What a dialog's icon says, whichever code asked for it.
enum class DialogIcon { None, Information, Warning, Error, Question };

}  // namespace tools
