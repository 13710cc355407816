/*
 * Chooses which of the data objects found on a token form the key's content, using the generation
 * each seal container carries. Objects that are not containers always pass through in their place,
 * and at most one container is kept when the generations can decide it.
 */
#include "stampwell/backends/pkcs11/NewestContainer.h"

#include <algorithm>
#include <set>

namespace stampwell {

std::vector<StoredBlock> keyContent(std::vector<FoundObject> found) {
    std::vector<std::size_t> containers;
    std::set<std::uint64_t> generations;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!found[i].containerGeneration) continue;
        containers.push_back(i);
        generations.insert(*found[i].containerGeneration);
    }
    auto generationAt = [&found](std::size_t i) { return *found[i].containerGeneration; };
    // Example: containers at indices 1 and 2 with generations 3 and 5. These are distinct, so
    // index 2 is the newest, index 1 is erased, and [A, B3, C5] becomes [A, C5].
    if (containers.size() > 1 && generations.size() == containers.size()) {
        const std::size_t newest = *std::max_element(
            containers.begin(), containers.end(),
            [&](std::size_t a, std::size_t b) { return generationAt(a) < generationAt(b); });
        std::erase_if(containers, [newest](std::size_t i) { return i == newest; });
        // The erasures go from the highest index down, so the indices still to be erased stay
        // valid.
        for (auto i = containers.rbegin(); i != containers.rend(); ++i)
            found.erase(found.begin() + static_cast<std::ptrdiff_t>(*i));
    } else if (containers.size() > 1) {
        std::vector<FoundObject> ordered;
        for (const std::size_t i : containers)
            ordered.push_back(std::move(found[i]));
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const FoundObject& a, const FoundObject& b) {
                             return *a.containerGeneration < *b.containerGeneration;
                         });
        for (std::size_t k = 0; k < containers.size(); ++k)
            found[containers[k]] = std::move(ordered[k]);
    }
    std::vector<StoredBlock> blocks;
    blocks.reserve(found.size());
    for (FoundObject& object : found)
        blocks.push_back(std::move(object.block));
    return blocks;
}

}  // namespace stampwell
