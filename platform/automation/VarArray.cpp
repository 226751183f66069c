// Variant arrays: any number of dimensions, explicit bounds, variant elements.
#include <limits>

#include "platform/automation/Variant.h"
#include "platform/sys/Exceptions.h"

namespace {

// Keeps a malformed request from asking for an absurd allocation.
constexpr size_t kMaxElements = size_t(1) << 28;

[[noreturn]] void BadIndex() { throw EVariantError("Variant or safe array index out of bounds"); }

size_t CountOf(const std::vector<TVarArrayBound>& bounds) {
  size_t total = 1;
  for (const TVarArrayBound& b : bounds) {
    if (b.Count < 0) throw EVariantError("Invalid variant array bounds");
    // A zero count makes the total 0 without a division by zero; otherwise the check before
    // multiplying keeps the product within kMaxElements, e.g. 2^14 by 2^14 passes and 2^14 by 2^15
    // raises.
    if (b.Count != 0 && total > kMaxElements / static_cast<size_t>(b.Count))
      throw EVariantError("Variant array too large");
    total *= static_cast<size_t>(b.Count);
  }
  return total;
}

}  // namespace

TVarArray::TVarArray(std::vector<TVarArrayBound> bounds, uint16_t elementType)
    : FBounds(std::move(bounds)), FElementType(elementType) {
  // A zero-dimension array is refused, so FBounds.back() in Redim always exists.
  if (FBounds.empty()) throw EVariantError("A variant array needs at least one dimension");
  FData.resize(CountOf(FBounds));
}

int32_t TVarArray::LowBound(int dim) const {
  if (dim < 1 || dim > DimCount()) throw EVariantError("Variant array dimension out of range");
  return FBounds[dim - 1].LowBound;
}

int32_t TVarArray::HighBound(int dim) const {
  if (dim < 1 || dim > DimCount()) throw EVariantError("Variant array dimension out of range");
  // A dimension of count 0 answers LowBound - 1, e.g. low 0 gives high -1.
  return FBounds[dim - 1].LowBound + FBounds[dim - 1].Count - 1;
}

// Row-major order: with bounds 1..3 and 0..3, indices (2, 1) give relative 1, then 1 * 4 + 1 = 5;
// a wrong index count or any index outside its dimension raises.
size_t TVarArray::Offset(std::span<const int32_t> indices) const {
  if (indices.size() != FBounds.size()) BadIndex();
  size_t offset = 0;
  for (size_t i = 0; i < indices.size(); ++i) {
    // Widening to 64 bits keeps index minus low bound from overflowing for extreme values.
    int64_t relative = static_cast<int64_t>(indices[i]) - FBounds[i].LowBound;
    if (relative < 0 || relative >= FBounds[i].Count) BadIndex();
    offset = offset * static_cast<size_t>(FBounds[i].Count) + static_cast<size_t>(relative);
  }
  return offset;
}

Variant& TVarArray::At(std::span<const int32_t> indices) { return FData[Offset(indices)]; }
const Variant& TVarArray::At(std::span<const int32_t> indices) const { return FData[Offset(indices)]; }

// Only the last dimension changes; its low bound stays, and the kept elements are moved rather
// than copied.
void TVarArray::Redim(int32_t newHighBound) {
  TVarArrayBound& last = FBounds.back();
  // The new count is newHighBound - LowBound + 1, so a high bound of LowBound - 1 empties the last
  // dimension.
  int64_t newCount = static_cast<int64_t>(newHighBound) - last.LowBound + 1;
  if (newCount < 0 || newCount > std::numeric_limits<int32_t>::max())
    throw EVariantError("Invalid variant array bounds");
  // Row-major order: the last dimension varies fastest, so each "row" of the
  // leading dimensions keeps its first min(old, new) elements.
  size_t rows = FData.size() / (last.Count ? static_cast<size_t>(last.Count) : 1);
  // With an empty last dimension FData is empty, so the row count comes from the leading
  // dimensions instead of the division.
  if (last.Count == 0) rows = CountOf(std::vector<TVarArrayBound>(FBounds.begin(), FBounds.end() - 1));
  std::vector<TVarArrayBound> newBounds = FBounds;
  newBounds.back().Count = static_cast<int32_t>(newCount);
  std::vector<Variant> data(CountOf(newBounds));
  // Example: counts 3 by 4 redimmed to high bound 1 with low bound 0 give rows 3 and keep 2, and
  // move element r*4+c to r*2+c.
  size_t keep = std::min<size_t>(static_cast<size_t>(last.Count), static_cast<size_t>(newCount));
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < keep; ++c)
      data[r * static_cast<size_t>(newCount) + c] = std::move(FData[r * static_cast<size_t>(last.Count) + c]);
  // FData and FBounds are replaced only after every allocation has succeeded, so a Redim that
  // raises leaves the array as it was.
  FData = std::move(data);
  FBounds = std::move(newBounds);
}

// ---- Variant's array members -------------------------------------------------------

const TVarArray& Variant::Array() const {
  // Deref lets a by-reference variant reach the array it points at; the flag is tested because an
  // array's type also carries varVariant.
  const Variant& v = Deref();
  if (!(v.FType & varArray)) throw EVariantError("Variant is not an array");
  return *v.FArray;
}

TVarArray& Variant::Array() {
  Variant& v = Deref();
  if (!(v.FType & varArray)) throw EVariantError("Variant is not an array");
  return *v.FArray;
}

// Single-index access; on a multi-dimensional array the index count mismatch raises the bounds
// error.
Variant& Variant::operator[](int32_t index) { return Array().At(std::span<const int32_t>(&index, 1)); }
const Variant& Variant::operator[](int32_t index) const { return Array().At(std::span<const int32_t>(&index, 1)); }
Variant& Variant::At(std::initializer_list<int32_t> indices) { return Array().At(std::span<const int32_t>(indices.begin(), indices.size())); }
const Variant& Variant::At(std::initializer_list<int32_t> indices) const { return Array().At(std::span<const int32_t>(indices.begin(), indices.size())); }

Variant VarArrayCreate(std::span<const int32_t> bounds, uint16_t elementType) {
  // Bounds come as low, high pairs, one pair per dimension, e.g. {1, 3, 0, 4} is 1..3 by 0..4.
  if (bounds.empty() || bounds.size() % 2 != 0) throw EVariantError("Invalid variant array bounds");
  std::vector<TVarArrayBound> dims;
  for (size_t i = 0; i < bounds.size(); i += 2) {
    // 64-bit arithmetic admits high = low - 1 as an empty dimension and refuses a count beyond the
    // int32 range.
    int64_t count = static_cast<int64_t>(bounds[i + 1]) - bounds[i] + 1;
    if (count < 0 || count > std::numeric_limits<int32_t>::max()) throw EVariantError("Invalid variant array bounds");
    dims.push_back({bounds[i], static_cast<int32_t>(count)});
  }
  return Variant::FromArray(new TVarArray(std::move(dims), elementType));
}

Variant VarArrayCreate(std::initializer_list<int32_t> bounds, uint16_t elementType) {
  return VarArrayCreate(std::span<const int32_t>(bounds.begin(), bounds.size()), elementType);
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
  // An empty list gives bounds 0..-1, a one-dimensional array with no elements.
  Variant result = VarArrayCreate({0, static_cast<int32_t>(values.size()) - 1});
  int32_t i = 0;
  for (const Variant& v : values) result[i++] = v;
  return result;
}

// A non-array answers 0 rather than raising.
int VarArrayDimCount(const Variant& value) { return value.IsArray() ? value.Array().DimCount() : 0; }
int32_t VarArrayLowBound(const Variant& value, int dim) { return value.Array().LowBound(dim); }
int32_t VarArrayHighBound(const Variant& value, int dim) { return value.Array().HighBound(dim); }
void VarArrayRedim(Variant& value, int32_t newHighBound) { value.Array().Redim(newHighBound); }
