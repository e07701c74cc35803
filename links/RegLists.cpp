/*
 * Owns the three global register lists; creating them again keeps the existing lists, while
 * freeing them leaves the pointers null.
 */
#include "links/RegLists.h"

std::unique_ptr<TCRREGBitPtr> RegBitList;
std::unique_ptr<TCRREGBytePtr> RegByteList;
std::unique_ptr<TCRREGWordPtr> RegWordList;

void CreateRegLists() {
  if (!RegBitList) RegBitList = std::make_unique<TCRREGBitPtr>();
  if (!RegByteList) RegByteList = std::make_unique<TCRREGBytePtr>();
  if (!RegWordList) RegWordList = std::make_unique<TCRREGWordPtr>();
}

void FreeRegLists() {
  RegBitList.reset();
  RegByteList.reset();
  RegWordList.reset();
}
