#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "imaging/bitmap/bitmap_surface.h"
#include "imaging/codecs/bitmap_codec.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/control/bitmap_of_item.h"
#include "imaging/control/bitmap_scales.h"
#include "imaging/control/custom_multi_res_bitmap.h"
#include "imaging/imaging_errors.h"
#include "runtime/stream.h"

namespace imaging {
namespace {

void Fill(TBitmap& bitmap, int width, int height) {
  bitmap.SetSize(width, height);
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::Write, data));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      data.SetPixel(x, y, 0xFF000000u | static_cast<TAlphaColor>(x * 16 + y));
    }
  }
  bitmap.Unmap(data);
}

TEST(BitmapScalesTest, OneRegisteredScaleNormal) {
  ASSERT_EQ(RegisteredScales().size(), 1u);
  EXPECT_FLOAT_EQ(RegisteredScales()[0].scale, 1.0f);
  EXPECT_EQ(RegisteredScales()[0].name, "Normal");
}

struct ScaleTextCase {
  float scale;
  const char* text;
};

class ScaleTextTest : public testing::TestWithParam<ScaleTextCase> {};

// Three decimals in parentheses; the five-character padding of the number never shows, as
// three decimals with a leading digit already take five characters.
TEST_P(ScaleTextTest, ThreeDecimalsInParentheses) {
  EXPECT_EQ(ScaleText(GetParam().scale), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleTextTest,
    testing::Values(ScaleTextCase{1.0f, "(1.000)"}, ScaleTextCase{2.5f, "(2.500)"},
                    ScaleTextCase{0.125f, "(0.125)"}, ScaleTextCase{12.25f, "(12.250)"},
                    ScaleTextCase{100.0f, "(100.000)"}, ScaleTextCase{1.2345f, "(1.235)"}));

// Setting an item's scale: rounding, the three refusals, and nothing changed by a refusal.
struct SetScaleCase {
  const char* name;
  bool fixed;
  float value;
  const char* error;  // null: accepted
  float stored;
};

class SetScaleTest : public testing::TestWithParam<SetScaleCase> {};

TEST_P(SetScaleTest, ChecksAndStores) {
  const SetScaleCase& c = GetParam();
  TCustomMultiResBitmap collection(nullptr);
  collection.AddScaled(2.5f);
  TCustomBitmapItem& item = collection.AddScaled(1.5f);
  Fill(item.Bitmap(), 2, 2);
  item.SetFixed(c.fixed);
  if (c.error == nullptr) {
    item.SetScale(c.value);
    EXPECT_FLOAT_EQ(item.Scale(), c.stored) << c.name;
    EXPECT_FLOAT_EQ(item.Bitmap().BitmapScale(), c.stored) << c.name;
    return;
  }
  try {
    item.SetScale(c.value);
    ADD_FAILURE() << c.name << ": no error";
  } catch (const EMultiResBitmap& e) {
    EXPECT_EQ(e.Message(), c.error) << c.name;
  }
  EXPECT_FLOAT_EQ(item.Scale(), 1.5f) << c.name;
  EXPECT_FLOAT_EQ(item.Bitmap().BitmapScale(), 1.5f) << c.name;
}

constexpr char kFixed[] = "The \"BitmapItem\" cannot be modified (Fixed = True)";
constexpr char kRange[] = "Value must be between 0 and 100";

INSTANTIATE_TEST_SUITE_P(
    Cases, SetScaleTest,
    testing::Values(SetScaleCase{"rounded", false, 1.23456f, nullptr, 1.235f},
                    SetScaleCase{"top of range", false, 100.0f, nullptr, 100.0f},
                    SetScaleCase{"rounds down into range", false, 100.0004f, nullptr, 100.0f},
                    SetScaleCase{"same on a fixed item", true, 1.5002f, nullptr, 1.5f},
                    SetScaleCase{"fixed", true, 3.0f, kFixed, 0},
                    SetScaleCase{"fixed before range", true, 0.0f, kFixed, 0},
                    SetScaleCase{"zero", false, 0.0f, kRange, 0},
                    SetScaleCase{"rounds to zero", false, 0.0004f, kRange, 0},
                    SetScaleCase{"negative", false, -2.0f, kRange, 0},
                    SetScaleCase{"above 100", false, 100.01f, kRange, 0},
                    SetScaleCase{"duplicate", false, 2.5f, "Duplicate scale value (2.500)", 0},
                    SetScaleCase{"duplicate after rounding", false, 2.50004f,
                                 "Duplicate scale value (2.500)", 0}));

TEST(SetScaleTest, ReportsOneChangeOnlyWhenTheScaleChanges) {
  struct TCountingCollection : TCustomMultiResBitmap {
    TCountingCollection() : TCustomMultiResBitmap(nullptr) {}
    void Update(TCustomBitmapItem* item) override { updates.push_back(item); }
    std::vector<TCustomBitmapItem*> updates;
  } collection;
  TCustomBitmapItem& item = collection.Add();
  item.SetScale(1.0f);
  EXPECT_TRUE(collection.updates.empty());
  item.SetScale(3.0f);
  ASSERT_EQ(collection.updates.size(), 1u);
  EXPECT_EQ(collection.updates[0], &item);
}

TEST(FixedMultiResBitmapTest, OneFixedItemPerRegisteredScale) {
  TFixedMultiResBitmap collection(nullptr, {{1.0f, "Normal"}, {2.0f, "High"}});
  ASSERT_EQ(collection.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(collection.Items(i).Fixed());
    EXPECT_TRUE(collection.Items(i).Dormant());
    EXPECT_TRUE(collection.Items(i).IsEmpty());
    EXPECT_STREQ(collection.Items(i).ClassName().data(), "TFixedBitmapItem");
  }
  EXPECT_FLOAT_EQ(collection.Items(1).Scale(), 2.0f);
  EXPECT_STREQ(collection.Add().ClassName().data(), "TFixedBitmapItem");
  EXPECT_FALSE(collection.Items(2).Fixed());
}

// ItemByScale over items of 1.0 and 2.0 (both non-empty) and an empty one of 4.0.
struct ItemByScaleCase {
  float request;
  bool exact_match;
  bool include_empty;
  float expected;  // 0: none
};

class ItemByScaleTest : public testing::TestWithParam<ItemByScaleCase> {
 protected:
  ItemByScaleTest() : collection(nullptr) {
    Fill(collection.AddScaled(2.0f).Bitmap(), 2, 2);
    Fill(collection.AddScaled(1.0f).Bitmap(), 1, 1);
    collection.AddScaled(4.0f);
  }
  TCustomMultiResBitmap collection;
};

TEST_P(ItemByScaleTest, SwitchPoints) {
  const ItemByScaleCase& c = GetParam();
  const TCustomBitmapItem* item = collection.ItemByScale(c.request, c.exact_match, c.include_empty);
  if (c.expected == 0) {
    EXPECT_EQ(item, nullptr) << c.request;
  } else {
    ASSERT_NE(item, nullptr) << c.request;
    EXPECT_FLOAT_EQ(item->Scale(), c.expected) << c.request;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ItemByScaleTest,
    testing::Values(
        ItemByScaleCase{0.5f, false, false, 1.0f}, ItemByScaleCase{1.0f, false, false, 1.0f},
        ItemByScaleCase{1.1f, false, false, 1.0f},
        ItemByScaleCase{1.2f, false, false, 1.0f},     // the switch point itself
        ItemByScaleCase{1.2004f, false, false, 1.0f},  // rounds to 1.2
        ItemByScaleCase{1.201f, false, false, 2.0f}, ItemByScaleCase{1.25f, false, false, 2.0f},
        ItemByScaleCase{3.0f, false, false, 2.0f}, ItemByScaleCase{100.0f, false, false, 2.0f},
        // With the empty 4.0 item: 2.0 serves up to 2.4.
        ItemByScaleCase{2.4f, false, true, 2.0f}, ItemByScaleCase{2.41f, false, true, 4.0f},
        ItemByScaleCase{3.0f, false, true, 4.0f}, ItemByScaleCase{1.5f, true, true, 0},
        ItemByScaleCase{2.0f, true, false, 2.0f}, ItemByScaleCase{4.0f, true, false, 0},
        ItemByScaleCase{4.0f, true, true, 4.0f}));

TEST(ItemByScaleTest, NothingWhenEveryItemIsEmpty) {
  TFixedMultiResBitmap collection(nullptr);
  EXPECT_EQ(collection.ItemByScale(1.0f, false, false), nullptr);
  EXPECT_EQ(collection.ItemByScale(1.0f, false, true), &collection.Items(0));
}

TEST(AddScaledTest, RefusedScaleLeavesNoItem) {
  TFixedMultiResBitmap collection(nullptr);
  try {
    collection.AddScaled(1.0004f);
    ADD_FAILURE() << "no error";
  } catch (const EMultiResBitmap& e) {
    EXPECT_EQ(e.Message(), "Duplicate scale value (1.000)");
  }
  EXPECT_THROW(collection.AddScaled(101.0f), EMultiResBitmap);
  EXPECT_EQ(collection.Count(), 1);
}

// A stand-in ".png" codec that writes size and raw pixels behind a signature, so that putting
// items to sleep and waking them can be tested without the platform's picture codecs.
class TRawCodec : public TCustomBitmapCodec {
 public:
  static constexpr char kSignature[8] = {'R', 'A', 'W', 'P', 'I', 'X', '0', '1'};
  static std::string_view StaticClassName() { return "TRawCodec"; }
  static TImageSizeF GetImageSize(const std::string&) { return {}; }
  static bool IsValid(runtime::TStream& stream) {
    char head[8] = {};
    const int64_t start = stream.Position();
    const int64_t got = stream.Read(head, 8);
    stream.SetPosition(start);
    return got == 8 && std::memcmp(head, kSignature, 8) == 0;
  }
  bool LoadFromFile(const std::string&, TBitmapSurface&, int32_t) override { return false; }
  bool LoadThumbnailFromFile(const std::string&, float, float, bool, TBitmapSurface&) override {
    return false;
  }
  bool LoadFromStream(runtime::TStream& stream, TBitmapSurface& bitmap, int32_t) override {
    char head[8];
    int32_t size[2];
    if (stream.Read(head, 8) != 8 || stream.Read(size, 8) != 8)
      return false;
    bitmap.SetSize(size[0], size[1], TPixelFormat::BGRA);
    return stream.Read(bitmap.Bits(), bitmap.BlockSize()) == bitmap.BlockSize();
  }
  bool SaveToFile(const std::string&, const TBitmapSurface&,
                  const TBitmapCodecSaveParams*) override {
    return false;
  }
  bool SaveToStream(runtime::TStream& stream, const TBitmapSurface& bitmap, const std::string&,
                    const TBitmapCodecSaveParams*) override {
    const int32_t size[2] = {bitmap.Width(), bitmap.Height()};
    stream.WriteBuffer(kSignature, 8);
    stream.WriteBuffer(size, 8);
    stream.WriteBuffer(bitmap.Bits(), bitmap.BlockSize());
    return true;
  }
};

class DormantItemTest : public testing::Test {
 protected:
  DormantItemTest() {
    TBitmapCodecManager::RegisterBitmapCodecClass(".png", "PNG Images", true,
                                                  BitmapCodecClass<TRawCodec>());
  }
  ~DormantItemTest() override { TBitmapCodecManager::UnregisterBitmapCodecClass(".png"); }
};

TEST_F(DormantItemTest, SleepKeepsThePictureAsPngDataAndWakingRestoresIt) {
  TCustomMultiResBitmap collection(nullptr);
  TCustomBitmapItem& item = collection.AddScaled(2.0f);
  Fill(item.Bitmap(), 5, 3);
  TBitmap original;
  original.Assign(&item.Bitmap());
  item.SetDormant(true);
  EXPECT_TRUE(item.Dormant());
  EXPECT_EQ(item.AwakeBitmap(), nullptr);
  ASSERT_NE(item.Stream(), nullptr);
  ASSERT_GE(item.Stream()->Size(), 8);
  EXPECT_EQ(std::memcmp(item.Stream()->Memory(), TRawCodec::kSignature, 8), 0);
  EXPECT_FALSE(item.IsEmpty());
  EXPECT_EQ(collection.ItemByScale(2.0f, false, false), &item);
  TBitmapOfItem& woken = item.Bitmap();
  EXPECT_FALSE(item.Dormant());
  EXPECT_EQ(item.Stream(), nullptr);
  EXPECT_TRUE(woken.EqualsBitmap(original));
  EXPECT_FLOAT_EQ(woken.BitmapScale(), 2.0f);
  EXPECT_EQ(item.Width(), 5);
  EXPECT_EQ(item.Height(), 3);
}

TEST_F(DormantItemTest, EmptyBitmapSleepsWithoutData) {
  TCustomMultiResBitmap collection(nullptr);
  TCustomBitmapItem& item = collection.Add();
  item.Bitmap();
  item.SetDormant(true);
  EXPECT_TRUE(item.Dormant());
  EXPECT_TRUE(item.IsEmpty());
  EXPECT_TRUE(item.Bitmap().IsEmpty());
}

TEST_F(DormantItemTest, UnreadableDataStaysDormantAndIsKept) {
  TCustomMultiResBitmap collection(nullptr);
  TCustomBitmapItem& item = collection.Add();
  runtime::TMemoryStream garbage;
  const char bytes[] = "not a picture at all";
  garbage.WriteBuffer(bytes, sizeof bytes);
  item.LoadPictureData(garbage);
  EXPECT_THROW(item.Bitmap(), EBitmapLoadingFailed);
  EXPECT_TRUE(item.Dormant());
  ASSERT_NE(item.Stream(), nullptr);
  EXPECT_EQ(item.Stream()->Size(), static_cast<int64_t>(sizeof bytes));
  EXPECT_EQ(std::memcmp(item.Stream()->Memory(), bytes, sizeof bytes), 0);
}

TEST(DormantItemNoCodecTest, SleepWithoutACodecStaysAwake) {
  TBitmapCodecManager::UnregisterBitmapCodecClass(".png");
  TCustomMultiResBitmap collection(nullptr);
  TCustomBitmapItem& item = collection.Add();
  Fill(item.Bitmap(), 2, 2);
  TBitmapOfItem* bitmap = item.AwakeBitmap();
  EXPECT_THROW(item.SetDormant(true), EBitmapSavingFailed);
  EXPECT_FALSE(item.Dormant());
  EXPECT_EQ(item.AwakeBitmap(), bitmap);
  EXPECT_EQ(item.Width(), 2);
}

TEST_F(DormantItemTest, AssignCopiesDormantDataAndSharesAwakePictures) {
  TCustomMultiResBitmap source(nullptr);
  Fill(source.AddScaled(1.0f).Bitmap(), 3, 3);
  TCustomBitmapItem& sleeper = source.AddScaled(2.0f);
  Fill(sleeper.Bitmap(), 4, 4);
  sleeper.SetDormant(true);
  TCustomMultiResBitmap copy(nullptr);
  copy.Add();
  copy.Assign(source);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(&copy.Items(0).Bitmap().Image(), &source.Items(0).Bitmap().Image());
  EXPECT_TRUE(copy.Items(1).Dormant());
  EXPECT_FLOAT_EQ(copy.Items(1).Scale(), 2.0f);
  EXPECT_TRUE(copy.Items(1).Bitmap().EqualsBitmap(source.Items(1).Bitmap()));
}

}  // namespace
}  // namespace imaging
