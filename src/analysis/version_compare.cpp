#include "analysis/version_compare.h"

#include <cmath>
#include <unordered_map>

namespace tl {

namespace {

// Feeds characters of an identifier list to a sink until the list's ">".
template <class Next, class Sink>
void WalkIdentifierList(Next next, Sink sink) {
  while (true) {
    const int c = next();
    if (c == EOF) return;
    if (!sink(static_cast<char>(c))) return;
  }
}

class BlockListReader {
 public:
  explicit BlockListReader(BlockList& list) : list_(list) {}
  // Answers false once the list has ended.
  bool operator()(char c) {
    if (c >= '0' && c <= '9') {
      current_.push_back(c);
    } else if (c == ',') {
      list_.push_back({std::move(current_), BlockState::Unpaired});
      current_.clear();
    } else if (c == '>') {
      if (!current_.empty()) list_.push_back({std::move(current_), BlockState::Unpaired});
      current_.clear();
      return false;
    }
    return true;
  }
  void Finish() { list_.push_back({std::string(), BlockState::EndOfList}); }

 private:
  BlockList& list_;
  std::string current_;
};

// The sum of an identifier list's numbers, up to the list's ">": digits
// make up a number (saturated: a damaged list must not overflow; real
// identifiers fit in 31 bits), line feeds are passed over, and every other
// byte adds the number read so far. A list cut short adds nothing for its
// last number.
float ListSum(std::string_view text) {
  constexpr std::int64_t kCap = std::int64_t{1} << 56;
  std::int64_t number = 0;
  float sum = 0.0f;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (number < kCap) number = number * 10 + (c - '0');
      continue;
    }
    if (c == '\n') continue;
    sum += static_cast<float>(number);
    number = 0;
    if (c == '>') break;
  }
  return sum;
}

float PercentFromSums(float older, float newer) {
  if (older == newer) return 0.0f;
  if (older == 0.0f) return 100.0f;
  return std::fabs((newer - older) / older * 100.0f);
}

auto FileNext(std::FILE* file) {
  return [file] { return std::getc(file); };
}

auto TextNext(std::string_view text, std::size_t& at) {
  return [text, &at]() -> int {
    if (at >= text.size()) return EOF;
    return static_cast<unsigned char>(text[at++]);
  };
}

}  // namespace

void ReadBlockList(std::FILE* version, BlockList& list) {
  BlockListReader reader(list);
  WalkIdentifierList(FileNext(version), std::ref(reader));
  reader.Finish();
}

std::size_t ReadBlockList(std::string_view version, BlockList& list) {
  BlockListReader reader(list);
  std::size_t at = 0;
  WalkIdentifierList(TextNext(version, at), std::ref(reader));
  reader.Finish();
  return at;
}

void PairBlocks(BlockList& newer, BlockList& older) {
  // The older entries not yet paired, chained per identifier in list order:
  // the head of a chain is "the first equal entry not yet paired", without
  // walking the whole older list for every newer entry.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> next(older.size(), kNone);
  struct Chain {
    std::size_t head;
    std::size_t tail;
  };
  std::unordered_map<std::string_view, Chain> chains;
  chains.reserve(older.size());
  for (std::size_t i = 0; i < older.size() && older[i].state != BlockState::EndOfList; ++i) {
    if (older[i].state == BlockState::Paired) continue;
    auto [chain, added] = chains.try_emplace(older[i].id, Chain{i, i});
    if (!added) {
      if (chain->second.head == kNone)
        chain->second.head = i;
      else
        next[chain->second.tail] = i;
      chain->second.tail = i;
    }
  }
  for (std::size_t i = 0; i < newer.size() && newer[i].state != BlockState::EndOfList; ++i) {
    auto chain = chains.find(newer[i].id);
    if (chain == chains.end() || chain->second.head == kNone) continue;
    const std::size_t partner = chain->second.head;
    chain->second.head = next[partner];
    older[partner].state = BlockState::Paired;
    newer[i].state = BlockState::Paired;
  }
}

float PercentChange(std::string_view older, std::string_view newer) {
  return PercentFromSums(ListSum(older), ListSum(newer));
}

bool DecideUpdate(bool keyword_outcome, std::optional<float> percent, int change_threshold,
                  bool exclude_matching) {
  const bool outcome = exclude_matching ? !keyword_outcome : keyword_outcome;
  if (!percent) return outcome;
  const auto threshold = static_cast<unsigned int>(change_threshold);
  return *percent > static_cast<float>(threshold) && outcome;
}

}  // namespace tl
