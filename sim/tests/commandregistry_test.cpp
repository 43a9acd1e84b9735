// The CONTROL text grammar, the word registry and vk_jointsim's option table.
#include "commandregistry.h"

#include <gtest/gtest.h>

#include "optiontable.h"

namespace {

using sim::CommandRegistry;

TEST(CommandRegistry, ParsesWordOptionsAndArgumentsInAnyOrder) {
    std::string error;
    // Options (name=value) and bare arguments may interleave, surrounding spaces are dropped, and
    // numbers take hex, so node=0x7F reads 127.
    auto c = CommandRegistry::parse("  joint bus=0 silent node=0x7F on ", error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->word, "joint");
    EXPECT_EQ(c->number("bus"), 0);
    EXPECT_EQ(c->number("node"), 127);
    // Bare words keep their order; arg() past the end gives an empty string, and number() of an
    // absent option gives no value.
    EXPECT_EQ(c->args, (std::vector<std::string>{"silent", "on"}));
    EXPECT_EQ(c->arg(5), "");
    EXPECT_FALSE(c->number("missing"));

    // Each refused text, paired with the exact error text that parse() gives for it.
    struct Bad {
        const char* text;
        const char* why;
    };
    for (const Bad& bad :
         {Bad{"", "empty command"}, Bad{"   ", "empty command"},
          Bad{"x =1", "option without a name: =1"}, Bad{"x a=1 a=2", "option given twice: a"}}) {
        EXPECT_FALSE(CommandRegistry::parse(bad.text, error)) << bad.text;
        EXPECT_EQ(error, bad.why);
    }
}

TEST(CommandRegistry, RunsRegisteredWordsAndRefusesUnknownOnesAndDuplicates) {
    CommandRegistry registry;
    ASSERT_TRUE(registry.add("echo", "anything",
                             [](const sim::Command& c) { return sim::commandOk(c.arg(0)); }));
    // A second add of the same word fails and keeps the first handler, as "echo hi" shows below.
    EXPECT_FALSE(registry.add("echo", "again", nullptr));
    ASSERT_TRUE(registry.add("boom", "", [](const sim::Command&) -> std::string {
        throw std::runtime_error("broken handler");
    }));
    EXPECT_EQ(registry.execute("echo hi"), "ok hi");
    EXPECT_EQ(registry.execute("echo"), "ok");
    EXPECT_EQ(registry.execute("nope"), "error: unknown command nope");
    // A handler's exception becomes an error reply instead of leaving execute().
    EXPECT_EQ(registry.execute("boom"), "error: broken handler");
    // usage() lists the words sorted, each joined to its help text by a space even when the help
    // is empty.
    EXPECT_EQ(registry.usage(), (std::vector<std::string>{"boom ", "echo anything"}));
}

TEST(CommandRegistry, NumbersAndSwitches) {
    EXPECT_EQ(sim::parseNumber("0x10"), 16);
    EXPECT_EQ(sim::parseNumber("-3"), -3);
    // Trailing characters make the whole number fail instead of just ending the parse.
    EXPECT_FALSE(sim::parseNumber("12abc"));
    EXPECT_FALSE(sim::parseNumber(""));
    EXPECT_EQ(sim::parseOnOff("on"), true);
    // "0" counts as off; "yes" is neither on nor off and gives no value.
    EXPECT_EQ(sim::parseOnOff("0"), false);
    EXPECT_FALSE(sim::parseOnOff("yes"));
}

TEST(OptionTable, ParsesValuesFlagsAndRefusals) {
    sim::OptionTable table;
    std::string rate;
    bool pacing = false;
    // Each entry is a name, a value placeholder (empty for a flag), a string left empty here, and
    // a handler that may refuse with an error.
    table.add({"rate", "BIT/S", "", [&](const std::string& v, std::string&) {
                   rate = v;
                   return true;
               }});
    table.add({"pacing", "", "", [&](const std::string&, std::string&) {
                   pacing = true;
                   return true;
               }});
    table.add({"joints", "N", "", [&](const std::string&, std::string& error) {
                   error = "too many";
                   return false;
               }});
    // table.parse takes argc and argv as main gets them, so a program name is put in front.
    auto parse = [&](std::vector<const char*> args, std::string& error) {
        args.insert(args.begin(), "prog");
        return table.parse(static_cast<int>(args.size()), const_cast<char**>(args.data()), error);
    };
    std::string error;
    EXPECT_TRUE(parse({"--rate", "500000", "--pacing"}, error)) << error;
    EXPECT_EQ(rate, "500000");
    EXPECT_TRUE(pacing);
    // --name=value works as well as a value given as the next argument.
    EXPECT_TRUE(parse({"--rate=250000"}, error));
    EXPECT_EQ(rate, "250000");
    // A missing value, a value on a flag, an unknown option and a plain word are each refused; a
    // handler's own error comes prefixed with its option.
    const std::pair<std::vector<const char*>, const char*> refused[] = {
        {{"--rate"}, "--rate needs BIT/S"},        {{"--pacing=1"}, "--pacing takes no value"},
        {{"--bogus"}, "unknown option --bogus"},   {{"plain"}, "unexpected argument plain"},
        {{"--joints", "9"}, "--joints: too many"},
    };
    for (const auto& [args, why] : refused) {
        EXPECT_FALSE(parse(args, error));
        EXPECT_EQ(error, why);
    }
    // usage() shows each option together with its value placeholder.
    EXPECT_NE(table.usage("prog").find("--rate BIT/S"), std::string::npos);
}

}  // namespace
