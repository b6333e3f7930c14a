#pragma once

namespace zyv {

// The tab of the word info pane; `english` is shown as "Versions".
enum class ReaderPaneMode { lexicon, english, notes };

} // namespace zyv
