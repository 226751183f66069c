// Fills the demo database deterministically: the same options always give the
// same rows. Reference data (company, users and their rights, system
// parameters, the program's settings, suppliers) and a number of items with
// zero to three approved-manufacturer lines each. One transaction and
// prepared statements keep a million items to seconds.
#pragma once

#include <string>

class TDbConnection;

struct TDemoOptions {
  int Items = 200;
  int Suppliers = 40;
  std::string Company = "DEMO";
  std::string Database = "DEMO";
};

// Creates the schema when missing and inserts the data; an existing row with
// the same key is replaced.
void GenerateDemoData(TDbConnection& db, const TDemoOptions& options);

// The code of item n (1-based), e.g. "A0000001"; the supplier code of
// supplier n, e.g. "V0001"; what tests and benchmarks address rows by.
std::string DemoItemCode(int n);
std::string DemoSupplierCode(int n);
// Lines of item n and the status of supplier n, as generated.
int DemoLineCount(int item);
std::string DemoSupplierStatus(int supplier);
