// Every value of a store as a string, in order (copies: for tests and the
// fuzzers, which look values up by number).
#ifndef BRINDLECAST_TESTS_STORED_VALUES_H_
#define BRINDLECAST_TESTS_STORED_VALUES_H_

#include <string>
#include <vector>

#include "convert/value_store.h"

namespace brindlecast {

inline std::vector<std::string> stored_values(const ValueStore& store) {
  std::vector<std::string> values;
  uint64_t begin = 0;
  for_each_value_size(store, value_count(store), [&](uint64_t size) {
    std::string value;
    while (value.size() < size)  // in pieces where it spans two chunks
      value.append(stored_bytes(store, begin + value.size(), begin + size));
    values.push_back(std::move(value));
    begin += size;
  });
  return values;
}

}  // namespace brindlecast

#endif  // BRINDLECAST_TESTS_STORED_VALUES_H_
