#pragma once

namespace drvk {

// Empties a hash table that is filled and emptied again and again. Emptying
// walks every bucket, so a table that once grew large and now holds little
// is replaced by a fresh one: each emptying then costs what the last filling
// did, not what the largest one did. For tables read only by lookups.
template <class Table>
void reset_table(Table& table) {
  if (table.bucket_count() > 8 * table.size() + 64)
    table = Table();
  else
    table.clear();
}

}  // namespace drvk
