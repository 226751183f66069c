// A flat item table served in packets by an in-memory provider, and a form
// that shows it in data-aware controls and a grid.
#pragma once

#include <memory>
#include <string>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/MemoryProvider.h"

// Columns: ITEM (key), NAME, STATE, OK, QTY. Rows "I0000".."I<n-1>".
struct TItemTable {
  std::unique_ptr<TMemoryProvider> Provider;
  TProviderRegistry Server;
  TClientDataSet Items;
  TDataSource Source;

  explicit TItemTable(int rows, int packetRecords = -1) {
    TPacketMetadata metadata;
    metadata.Columns = {{"ITEM", ftString, 10, caKey, nullptr},
                        {"NAME", ftString, 20, 0, nullptr},
                        {"STATE", ftString, 1, 0, nullptr},
                        {"OK", ftString, 1, 0, nullptr},
                        {"QTY", ftInteger, 0, 0, nullptr}};
    Provider = std::make_unique<TMemoryProvider>(metadata);
    for (int i = 0; i < rows; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "I%04d", i);
      Provider->AddRow({Variant(key), Variant("Item " + std::to_string(i)), Variant(i % 2 ? "1" : "2"),
                        Variant(i % 3 ? "N" : "Y"), Variant(i)});
    }
    Server.Register("pvdItems", Provider.get());
    Items.SetName("cdsItems");
    Items.SetRemoteServer(&Server);
    Items.SetProviderName("pvdItems");
    Items.SetPacketRecords(packetRecords);
    Source.SetDataSet(&Items);
  }
};
