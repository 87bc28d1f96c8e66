// The field registry: value kinds read and written, bad values, registration rules, base-class fields.
#include "engine/core/fields.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/internal/field_io.h"
#include "engine/core/log.h"

namespace {

using nlohmann::json;

// RegisterOnce gives Zone its names and leaves Plain without any, so the two enums cover both ways
// of storing an enum value. The 8-bit underlying type matters too: 300 cannot fit in it, which is
// what the out-of-range enum case in the bad values relies on.
enum class Zone : std::uint8_t { Head, Body, Legs };
enum Plain { kPlainA = 0, kPlainB = 7 };

// Holds one member per value kind the registry is tested with. The case tables address members by
// the strings given in DescribeFields, so renaming a string there means changing the tables and
// the expected messages as well.
struct KindsAsset : eng::Asset {
  bool flag = false;
  std::int32_t count = 0;
  std::uint16_t port = 0;
  std::uint32_t big = 0;
  float speed = 0;
  double precise = 0;
  std::string label;
  Zone zone = Zone::Head;
  Plain plain = kPlainA;
  eng::Vec2 offset;
  eng::Vec3 pos;
  eng::Quat rot;
  std::vector<std::int32_t> counts;
  std::vector<std::string> names;
  std::vector<bool> flags;
  std::vector<Zone> zones;
  eng::Ref<eng::Object> target;
  std::shared_ptr<KindsAsset> other;

  static void DescribeFields(eng::Fields<KindsAsset>& f) {
    f.Add("flag", &KindsAsset::flag)
        .Add("count", &KindsAsset::count)
        .Add("port", &KindsAsset::port)
        .Add("big", &KindsAsset::big)
        .Add("speed", &KindsAsset::speed)
        .Add("precise", &KindsAsset::precise)
        .Add("label", &KindsAsset::label)
        .Add("zone", &KindsAsset::zone)
        .Add("plain", &KindsAsset::plain)
        .Add("offset", &KindsAsset::offset)
        .Add("pos", &KindsAsset::pos)
        .Add("rot", &KindsAsset::rot)
        .Add("counts", &KindsAsset::counts)
        .Add("names", &KindsAsset::names)
        .Add("flags", &KindsAsset::flags)
        .Add("zones", &KindsAsset::zones)
        .Add("target", &KindsAsset::target)
        .Add("other", &KindsAsset::other);
  }
};

// Base fields reached through a derived type whose Component base is not at offset 0.
class FtBase : public eng::Component {
 public:
  // The defaults, 1 here and 10 for hp, differ from the 4 and 3 the tests read in, so a field that
  // was never written shows up as a failure.
  float speed = 1;
  static void DescribeFields(eng::Fields<FtBase>& f) { f.Add("speed", &FtBase::speed); }
};
// Being the first base, this puts real data in front of the Component part of FtDerived. Its known
// values 1, 2, 3 reveal a field write that used an unadjusted address.
struct FtPadding {
  double pad[3] = {1, 2, 3};
  virtual ~FtPadding() = default;
};
class FtDerived : public FtPadding, public FtBase {
 public:
  std::int32_t hp = 10;
  // Describing the base first fixes the field order as speed, then hp, which the registry test
  // compares exactly. Without the call to the base, speed would be missing from the derived type,
  // since this static function hides the one in FtBase.
  static void DescribeFields(eng::Fields<FtDerived>& f) {
    FtBase::DescribeFields(f);
    f.Add("hp", &FtDerived::hp);
  }
};
class FtInherits : public FtBase {};  // no DescribeFields of its own
class FtNoFields : public eng::Component {};
// Stays out of RegisterOnce on purpose: the tests need a type whose registered name is empty, and
// one they can offer under a name that is already taken.
class FtUnregistered : public eng::Component {};

// Registrations outlive a single test, and a second one for a taken name or a known type logs an
// error. The static initialiser therefore runs them once per process, however many tests call this
// and in whatever order they run.
void RegisterOnce() {
  static const bool done = [] {
    eng::RegisterAsset<KindsAsset>("FT_Kinds");
    eng::RegisterComponent<FtBase>("FT_Base");
    eng::RegisterComponent<FtDerived>("FT_Derived");
    eng::RegisterComponent<FtInherits>("FT_Inherits");
    eng::RegisterComponent<FtNoFields>("FT_NoFields");
    eng::RegisterEnumNames<Zone>({{"Head", 0}, {"Body", 1}, {"Legs", 2}});
    return true;
  }();
  (void)done;
}

// The lookup result is dereferenced without a check, so registration has to come first, even when
// a test runs alone.
const eng::detail::TypeInfo& Kinds() {
  RegisterOnce();
  return *eng::detail::FindAssetType("FT_Kinds");
}

// Numbers compared as floats (written floats are the shortest decimal of a float).
bool NearlyEqual(const json& a, const json& b) {
  // Numbers are handled before the type check because JSON keeps integers and floats as different
  // types: an input of 3 may come back as 3.0 and should still match.
  if (a.is_number() && b.is_number()) return std::fabs(a.get<double>() - b.get<double>()) < 1e-6;
  // Equal sizes are also what makes indexing b in the loop below valid.
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!NearlyEqual(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

// The two values differ where several spellings are accepted but one is written: zone reads 1 and
// writes "Body", and a rotation given as euler angles comes back as four quaternion components.
struct KindCase {
  const char* field;
  json input;
  json written;  // what a dump writes back
};

TEST(FieldKinds, EachKindReadsAndWritesBack) {
  // A braced list becomes a JSON object only when each element is itself a pair starting with a
  // string, so {"a", "b"} is an array while {{"euler", ...}} is an object. Empty lists are spelled
  // json::array() because bare braces would give null. The euler case turns 90 degrees about y, so
  // y and w are the sine and cosine of 45 degrees, both 0.70710678.
  const std::vector<KindCase> cases = {
      {"flag", true, true},
      {"count", -5, -5},
      {"count", 2147483647, 2147483647},
      {"port", 65535, 65535},
      {"big", 4294967295u, 4294967295u},
      {"speed", 0.1, 0.1},  // written as the float's shortest decimal, not 0.10000000149
      {"speed", 3, 3},
      {"precise", 0.123456789012, 0.123456789012},
      {"label", "广告参数", "广告参数"},
      {"zone", "Legs", "Legs"},
      {"zone", 1, "Body"},  // integers are accepted; names are written
      {"plain", 7, 7},      // no names registered: integers both ways
      {"offset", {1.5, -2}, {1.5, -2}},
      {"pos", {1, 2, 3}, {1, 2, 3}},
      {"rot", {0, 0.6, 0, 0.8}, {0, 0.6, 0, 0.8}},
      {"rot", {{"euler", {0, 90, 0}}}, {0, 0.70710678, 0, 0.70710678}},
      {"counts", json::array(), json::array()},
      {"counts", {3, 1, 2}, {3, 1, 2}},
      {"names", {"a", "b"}, {"a", "b"}},
      {"flags", {true, false, true}, {true, false, true}},
      {"zones", {"Head", 2}, {"Head", "Legs"}},
      {"target", nullptr, nullptr},
      {"other", nullptr, nullptr},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.input.dump());
    // A new asset per case keeps an earlier value from passing for the one just read.
    KindsAsset asset;
    eng::detail::ReadContext ctx;
    ASSERT_TRUE(eng::detail::ReadFields(Kinds(), eng::detail::RootOf(&asset), json{{c.field, c.input}}, ctx))
        << ctx.Error();
    eng::detail::WriteContext writer;
    json out = eng::detail::WriteFields(Kinds(), eng::detail::RootOf(&asset), writer);
    EXPECT_TRUE(NearlyEqual(out[c.field], c.written)) << out[c.field].dump();
    // Checking without an instance accepts exactly what reading accepts.
    std::vector<eng::detail::PreparedField> prepared;
    eng::detail::ReadContext check;
    EXPECT_TRUE(eng::detail::CheckFields(Kinds(), json{{c.field, c.input}}, check, prepared)) << check.Error();
  }
}

// A round trip could hide a mistake made the same way in reading and writing, so this looks at the
// members themselves. 4000000000 lies above the signed 32-bit maximum of 2147483647, and 2.5 is
// exact in binary, so plain equality works.
TEST(FieldKinds, ReadValuesLandInTheMembers) {
  KindsAsset asset;
  eng::detail::ReadContext ctx;
  json fields = {{"zone", "Body"}, {"pos", {1, 2, 3}}, {"names", {"x", "y"}}, {"big", 4000000000u}, {"speed", 2.5}};
  ASSERT_TRUE(eng::detail::ReadFields(Kinds(), eng::detail::RootOf(&asset), fields, ctx)) << ctx.Error();
  EXPECT_EQ(asset.zone, Zone::Body);
  EXPECT_EQ(asset.pos, eng::Vec3(1, 2, 3));
  EXPECT_EQ(asset.names, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(asset.big, 4000000000u);
  EXPECT_EQ(asset.speed, 2.5f);
}

// Takes a whole object rather than one field and value, so a case can also use an unknown field
// name.
struct BadCase {
  json fields;
  const char* error;  // the whole message, place first
};

TEST(FieldKinds, BadValuesNameThePlaceAndWhatWasExpected) {
  // The integer cases sit outside their type's range, such as 2147483648, one past the signed
  // maximum. Places extend into nested values, as in names[1] or rot.euler. A suggestion appears
  // for a near miss like "speeed" and is left out for "zzz".
  const std::vector<BadCase> cases = {
      {{{"count", "x"}}, "count: expected an integer, got \"x\""},
      {{{"count", 1.5}}, "count: expected an integer, got 1.5"},
      {{{"count", 2147483648}}, "count: 2147483648 is out of range (-2147483648 to 2147483647)"},
      {{{"port", 70000}}, "port: 70000 is out of range (0 to 65535)"},
      {{{"big", -1}}, "big: -1 is out of range (0 to 4294967295)"},
      {{{"flag", 1}}, "flag: expected true or false, got 1"},
      {{{"speed", 1e300}}, "speed: 1e+300 is out of range for a float"},
      {{{"label", nullptr}}, "label: expected a string, got null"},
      {{{"zone", "Hed"}}, "zone: unknown name \"Hed\" (did you mean \"Head\"?)"},
      {{{"zone", 300}}, "zone: 300 is out of range for this enum"},
      {{{"plain", "kPlainB"}}, "plain: expected an integer, got \"kPlainB\""},
      {{{"pos", {1, 2}}}, "pos: expected [x, y, z], got [1,2]"},
      {{{"offset", {1, "2"}}}, "offset: expected [x, y], got [1,\"2\"]"},
      {{{"rot", {{"euler", {1, 2}}}}}, "rot.euler: expected [pitch, yaw, roll] in degrees, got [1,2]"},
      {{{"rot", {{"eulr", {1, 2, 3}}}}}, "rot.eulr: unknown key \"eulr\" (did you mean \"euler\"?)"},
      {{{"names", {"a", 3}}}, "names[1]: expected a string, got 3"},
      {{{"names", "a"}}, "names: expected a list, got \"a\""},
      {{{"speeed", 1}}, "speeed: FT_Kinds has no field \"speeed\" (did you mean \"speed\"?)"},
      {{{"zzz", 1}}, "zzz: FT_Kinds has no field \"zzz\""},
      {{{"target", {{"ref", "x"}}}}, "target: references to objects are only allowed in scene and prefab files"},
      {{{"target", "x"}}, "target: expected {\"ref\": \"<id>\"} or null, got \"x\""},
      {{{"other", {{"asset", "A/B"}}}}, "other: references to resources need an engine's Resources"},
      {{{"other", {{"asset", "A/B"}, {"assets", 1}}}},
       "other.assets: unknown key \"assets\" (did you mean \"asset\"?)"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    KindsAsset asset;
    // A plain context knows no scene and no Resources, which is why well-formed ref and asset
    // values are refused here while null is accepted in the good cases.
    eng::detail::ReadContext ctx;
    EXPECT_FALSE(eng::detail::ReadFields(Kinds(), eng::detail::RootOf(&asset), c.fields, ctx));
    EXPECT_EQ(ctx.Error(), c.error);
    std::vector<eng::detail::PreparedField> prepared;
    eng::detail::ReadContext check;
    // The check without an instance must fail with the identical text, so callers can report
    // either one.
    EXPECT_FALSE(eng::detail::CheckFields(Kinds(), c.fields, check, prepared));
    EXPECT_EQ(check.Error(), c.error);
  }
}

TEST(FieldRegistry, BaseFieldsReachTheBaseMembersOfDerivedTypes) {
  RegisterOnce();
  const eng::detail::TypeInfo* derived = eng::detail::FindComponentType("FT_Derived");
  const eng::detail::TypeInfo* inherits = eng::detail::FindComponentType("FT_Inherits");
  ASSERT_TRUE(derived && inherits);
  EXPECT_EQ(derived->FieldNames(), (std::vector<std::string>{"speed", "hp"}));
  EXPECT_EQ(inherits->FieldNames(), (std::vector<std::string>{"speed"}));
  EXPECT_TRUE(eng::detail::FindComponentType("FT_NoFields")->fields.empty());

  FtDerived d;
  eng::detail::ReadContext ctx;
  // The cast to Component* moves the pointer past the padding, so it differs from the address of
  // d. The field accessors have to work from that Component address to reach speed and hp.
  ASSERT_TRUE(eng::detail::ReadFields(*derived, eng::detail::RootOf(static_cast<eng::Component*>(&d)),
                                      json{{"speed", 4.0}, {"hp", 3}}, ctx))
      << ctx.Error();
  EXPECT_EQ(d.speed, 4.0f);
  EXPECT_EQ(d.hp, 3);
  EXPECT_EQ(d.pad[0], 1.0);  // nothing written beside the fields
  EXPECT_EQ(d.pad[2], 3.0);

  // Starts from the defaults 1 and 10, so finding 4 and 3 afterwards proves that CopyFields
  // carried both the base and the derived field over.
  FtDerived copy;
  eng::detail::CopyContext keep;
  eng::detail::CopyFields(*derived, eng::detail::RootOf(static_cast<eng::Component*>(&d)),
                          eng::detail::RootOf(static_cast<eng::Component*>(&copy)), keep);
  EXPECT_EQ(copy.speed, 4.0f);
  EXPECT_EQ(copy.hp, 3);
}

TEST(FieldRegistry, NamesLookupsAndDuplicates) {
  RegisterOnce();
  eng::Engine engine;
  eng::Object* obj = engine.CreateObject("Holder");

  EXPECT_EQ(eng::TypeNameOf<FtDerived>(), "FT_Derived");
  EXPECT_EQ(eng::TypeNameOf<FtUnregistered>(), "");
  EXPECT_EQ(obj->AddComponent<FtDerived>()->TypeName(), "FT_Derived");
  EXPECT_EQ(obj->AddComponent<FtUnregistered>()->TypeName(), "");

  // Creation by name must yield the registered derived type, not just its base, and the component
  // is already created when the call returns.
  eng::Component* made = eng::AddComponentByName(*obj, "FT_Inherits");
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<FtInherits*>(made), nullptr);
  EXPECT_TRUE(made->IsCreated());

  eng::LogCapture log;
  EXPECT_EQ(eng::AddComponentByName(*obj, "FT_Inherit"), nullptr);
  EXPECT_TRUE(log.Has(eng::LogLevel::Error,
                      "AddComponentByName: unknown component type \"FT_Inherit\" (did you mean \"FT_Inherits\"?)"));
  EXPECT_EQ(eng::AddComponentByName(*obj, "FT_Kinds"), nullptr);  // an asset type, not a component

  // The failed lookups above have logged already; without clearing, the count of exactly two below
  // would include them.
  log.Clear();
  eng::RegisterComponent<FtUnregistered>("FT_Base");  // taken name
  eng::RegisterComponent<FtBase>("FT_Other");         // type already registered
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 2u);
  // A refused registration must leave nothing behind: the new type stays nameless, FtBase keeps
  // its first name, and the rejected name finds no type.
  EXPECT_EQ(eng::TypeNameOf<FtUnregistered>(), "");
  EXPECT_EQ(eng::TypeNameOf<FtBase>(), "FT_Base");
  EXPECT_EQ(eng::detail::FindComponentType("FT_Other"), nullptr);

  std::vector<std::string> names = eng::ComponentTypeNames();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_NE(std::find(names.begin(), names.end(), "FT_Derived"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "FT_Kinds"), names.end());
}

// An empty result means no suggestion, the case where messages omit "did you mean". One missing
// letter is close enough, and so is a difference in case alone, even across all five letters of
// "SPEED". An unrelated word or an empty list of known names gives nothing.
TEST(FieldRegistry, NearestNameSuggestsOnlyLikelySlips) {
  const std::vector<std::string> known = {"speed", "hp", "bloodEffect"};
  EXPECT_EQ(eng::NearestName("sped", known), "speed");
  EXPECT_EQ(eng::NearestName("SPEED", known), "speed");
  EXPECT_EQ(eng::NearestName("bloodEfect", known), "bloodEffect");
  EXPECT_EQ(eng::NearestName("velocity", known), "");
  EXPECT_EQ(eng::NearestName("x", {}), "");
}

}  // namespace
