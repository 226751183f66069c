/*
 * Builds column lists for the two keyset providers. TItemProvider takes every column of the head
 * table and of the line table from the demo schema, then the joined name column. TColourProvider
 * reads the program's colour rule XML from ADMNH, turns each enabled component into a SQL CASE
 * expression that yields an attribute text, and places those columns after the key columns. Every
 * column pairs the SQL expression that is selected with the packet column that is announced.
 */
#include "appserver/ItemProvider.h"

#include <pugixml.hpp>

#include "appserver/DemoSchema.h"
#include "appserver/ServerText.h"

namespace {

// Every column of a table, then the joined name, as packet columns.
std::vector<TProviderColumn> TableColumns(const std::string& tableName, const std::string& joinColumn,
                                          const std::string& joinAlias) {
  // DemoTable raises EDbError for an unknown table, so a program naming a missing table fails
  // here.
  const TTableDef& table = DemoTable(tableName);
  std::vector<TProviderColumn> columns;
  for (const TColumnDef& c : table.Columns) {
    uint16_t attributes = 0;
    for (const std::string& k : table.Key)
      if (k == c.Name) attributes = caKey | caRequired;
    // A number column becomes ftFloat, a text column with a size becomes ftString of that size,
    // and a text column of size 0 becomes ftMemo.
    TFieldType type = c.Numeric ? ftFloat : (c.Size > 0 ? ftString : ftMemo);
    // The SQL expression is qualified with the table name, while the packet column keeps the bare
    // column name.
    columns.push_back({table.Name + "." + c.Name, PacketColumn(c.Name, type, c.Size, attributes)});
  }
  // The join column goes into the SQL exactly as the program gives it, and is announced as a
  // read-only 20-byte string under its alias.
  columns.push_back({joinColumn, PacketColumn(joinAlias, ftString, 20, caReadOnly)});
  return columns;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // Each single quote is doubled; for example, O'Neil becomes 'O''Neil'.
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::vector<TProviderColumn> TItemProvider::HeadColumns() {
  const TProgramDef& p = Program();
  return TableColumns(p.HeadTable, p.HeadJoinColumn, p.HeadJoinAlias);
}

std::vector<TProviderColumn> TItemProvider::LineColumns() {
  const TProgramDef& p = Program();
  return TableColumns(p.LineTable, p.LineJoinColumn, p.LineJoinAlias);
}

std::vector<TProviderColumn> TColourProvider::Rules(const std::string& section) {
  const TProgramDef& p = Program();
  auto s = FSession.Db().Prepare("SELECT NH003 FROM ADMNH WHERE NH001=?");
  s->Bind(1, TDbValue::Of(p.Code));
  std::vector<TProviderColumn> columns;
  // When the program has no rule row, no rule columns are produced and the provider answers keys
  // alone.
  if (!s->Step()) return columns;
  pugi::xml_document doc;
  // A broken rule document colours nothing rather than failing the query.
  if (!doc.load_string(s->Column(0).AsText().c_str())) return columns;
  TSqlTranslator translator = FSession.Translator();
  // Only components whose enable attribute is exactly 'Y' under the named section are selected.
  std::string path = "//colormanager/" + section + "/component[@enable='Y']";
  for (const pugi::xpath_node& node : doc.select_nodes(path.c_str())) {
    pugi::xml_node component = node.node();
    std::string name = component.attribute("name").value();
    if (name.empty()) continue;
    std::string expression = "CASE";
    for (pugi::xml_node condition : component.children("condition")) {
      // A condition with bkcolor x, colorx y and msg z yields "bkcolor=x;colorx=y;msg=z". A
      // missing attribute leaves its value empty.
      std::string attributes = std::string("bkcolor=") + condition.attribute("bkcolor").value() +
                               ";colorx=" + condition.attribute("colorx").value() +
                               ";msg=" + condition.attribute("msg").value();
      // The WHEN branches follow document order, so under SQL CASE rules the first matching
      // condition decides the text.
      expression += " WHEN (" + translator.Condition(condition.attribute("value").value()) + ") THEN " + Quote(attributes);
    }
    // A component without conditions would give an empty CASE, so it is skipped.
    if (expression == "CASE") continue;
    // Rows that match no condition get an empty text. The column is announced as a 255-byte
    // string.
    columns.push_back({expression + " ELSE '' END", PacketColumn(name, ftString, 255)});
  }
  return columns;
}

std::vector<TProviderColumn> TColourProvider::HeadColumns() {
  const TProgramDef& p = Program();
  std::vector<TProviderColumn> columns = {
      {p.HeadTable + "." + p.HeadKey, PacketColumn(p.HeadKey, ftString, DemoTable(p.HeadTable).Find(p.HeadKey)->Size, caKey)}};
  // A rule named like a key column would shadow the key: it is left out.
  for (TProviderColumn& c : Rules("head"))
    if (!SameText(c.Packet.Name, p.HeadKey)) columns.push_back(std::move(c));
  return columns;
}

std::vector<TProviderColumn> TColourProvider::LineColumns() {
  const TProgramDef& p = Program();
  std::vector<TProviderColumn> rules = Rules("body");
  const TTableDef& table = DemoTable(p.LineTable);
  std::vector<TProviderColumn> columns;
  // The line table's key columns lead in key order. ReadLines orders by them and takes the first
  // one as the link to the head.
  for (const std::string& k : table.Key)
    columns.push_back({p.LineTable + "." + k, PacketColumn(k, ftString, table.Find(k)->Size, caKey)});
  for (TProviderColumn& c : rules)
    {
      bool isKey = false;
      // A rule whose name matches any line key under SameText is dropped.
      for (const std::string& k : table.Key) isKey = isKey || SameText(k, c.Packet.Name);
      if (!isKey) columns.push_back(std::move(c));
    }
  return columns;
}
