/*
 * Joins both parts into one string and fires it onward as the new value.
 */
#include "core/values/strcat.h"

namespace elements {

void THIStrCat::doConcatenate(TData& value, std::uint16_t /*index*/) {
  std::string result = readString(firstPartReadLink, firstPart, value);
  // With both settings empty and no link answers, an incoming chain "a","b" yields "ab".
  result += readString(secondPartReadLink, secondPart, value);
  value = TData::fromStr(result);
  fire(onResult, value);
}

}  // namespace elements
