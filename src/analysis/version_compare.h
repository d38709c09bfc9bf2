// Comparing two versions of a page through their block identifiers only.
//
// Every version file begins with its identifier list (see
// analysis/version_format.h): "<!--", decimal identifiers separated by ","
// (a LF after every twentieth comma), "-->". Readers rely only on this:
// digits form identifiers, "," ends one, the first ">" ends the list, every
// other character before it is ignored.
//
// Threads: the functions keep no state; a block list belongs to its caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

enum class BlockState : std::uint8_t { Unpaired = 0, Paired = 1, Done = 3, EndOfList = 4 };

struct BlockEntry {
  std::string id;  // empty for the EndOfList entry
  BlockState state = BlockState::Unpaired;
};

// Identifiers in page order, always ending with one EndOfList entry.
using BlockList = std::vector<BlockEntry>;

// Reads the identifier list of a version file open at its start, appending
// one Unpaired entry per identifier and then the EndOfList entry. The file is
// left right after the list's ">" (or at its end when it has none).
void ReadBlockList(std::FILE* version, BlockList& list);
// The same over text in memory; answers the offset just after the ">" (the
// text's size when it has none).
std::size_t ReadBlockList(std::string_view version, BlockList& list);

// Pairs equal identifiers one to one, ignoring order: each newer entry takes
// the first older entry with the same text that is not yet Paired. Entries
// left Unpaired are the new blocks (newer) and the deleted blocks (older).
void PairBlocks(BlockList& newer, BlockList& older);

// How far the total of the identifiers moved, in percent (0 and up): 0 when
// the totals are equal, 100 when the older total is 0, else
// |newer - older| / older x 100. Both versions are read from their start up
// to the list's ">".
float PercentChange(std::string_view older, std::string_view newer);

// Whether an update is reported. `percent` is nullopt when there is no
// previous version or either version could not be read again; the keyword
// outcome (true without keywords) is inverted when `exclude_matching` is set
// and, with a percentage, stands only when the percentage is greater than the
// threshold (taken as an unsigned whole number).
bool DecideUpdate(bool keyword_outcome, std::optional<float> percent, int change_threshold,
                  bool exclude_matching);

}  // namespace tl
