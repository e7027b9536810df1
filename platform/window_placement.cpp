#include "platform/window_placement.h"

namespace vorlenta::platform {

std::set<ProcessId> process_tree_ids(ProcessId root, const std::vector<ProcessEntry>& snapshot) {
    std::set<ProcessId> tree{root};
    // Passes over the rows until one adds nothing, so a child listed before its parent is found too.
    for (bool added = true; added;) {
        added = false;
        for (const ProcessEntry& entry : snapshot) {
            if (tree.count(entry.parent_pid) && !tree.count(entry.pid)) {
                tree.insert(entry.pid);
                added = true;
            }
        }
    }
    return tree;
}

}  // namespace vorlenta::platform
