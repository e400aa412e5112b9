// The pages' templates, scripts and style sheets from sim/render/html/, built into
// the executable (cmake/EmbedText.cmake) so every page it writes stands alone.
#pragma once

namespace sim::web {

extern const char REPLAY_HTML[];
extern const char REPLAY_CSS[];
extern const char REPLAY_JS[];
extern const char INDEX_HTML[];
extern const char INDEX_CSS[];
extern const char INDEX_JS[];

}  // namespace sim::web
