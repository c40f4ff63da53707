// The scripts of the network end-to-end games: code assembled for brelt90r
// with the lines each game writes to its log, from which the tests read what
// happened.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "testkit/game_files.h"
#include "testkit/script_assembler.h"

namespace nete2e {

// A script's code with its log lines. log holds the log's file handle,
// value the result of each kludge call, scratch the number being written.
class LogScript {
public:
    LogScript(testkit::VarRef log, testkit::VarRef value, testkit::VarRef scratch, int labelBase = 0)
        : log_(log), value_(value), scratch_(scratch), labels_(labelBase) {}
    // Frames of one jiffy each (a sleep of 60 jiffies lasts a second), and
    // the log opened for writing at path.
    LogScript& OpenLog(const std::string& path) {
        a.PushByte(1).WriteVariable(testkit::Global(2));
        a.PushStringArgument(path).PushByte(6).OpenFile().WriteVariable(log_);
        return *this;
    }
    // Function-form kludge with the values given; its result in value.
    LogScript& Call(std::initializer_list<int32_t> list) {
        a.PushList(list).KludgeFunction().WriteVariable(value_);
        return *this;
    }
    // The same with a variable as the one argument.
    LogScript& CallWith(int32_t command, testkit::VarRef argument) {
        a.PushValue(command).PushVariable(argument).PushValue(2).KludgeFunction().WriteVariable(value_);
        return *this;
    }
    LogScript& Text(const std::string& text) {
        testkit::EmitWriteText(a, log_, text);
        return *this;
    }
    // The decimal of the value on top of the stack, which it takes.
    LogScript& TopNumber() {
        a.WriteVariable(scratch_);
        a.PushVariable(scratch_).PushByte(0).Less().JumpIfFalse(Next("positive"));
        Text("-");
        a.PushByte(0).PushVariable(scratch_).Sub().WriteVariable(scratch_);
        a.Label(Last());
        for (int64_t p = 1000000000; p >= 10; p /= 10) {
            a.PushVariable(scratch_).PushValue(int32_t(p)).Less().JumpIfTrue(Next("digit"));
            a.PushVariable(log_).PushVariable(scratch_).PushValue(int32_t(p)).Div().PushValue(10).Mod();
            a.PushValue('0').Add().WriteFile(testkit::kWriteByte);
            a.Label(Last());
        }
        a.PushVariable(log_).PushVariable(scratch_).PushValue(10).Mod().PushValue('0').Add();
        a.WriteFile(testkit::kWriteByte);
        return *this;
    }
    // "label=<decimal of v>\n".
    LogScript& Number(const std::string& label, testkit::VarRef v) {
        Text(label + "=");
        a.PushVariable(v);
        return TopNumber().Text("\n");
    }
    LogScript& Value(const std::string& label) { return Number(label, value_); }
    // Opens path for reading and leaves the handle (> 0 when it exists) in into.
    LogScript& Probe(const std::string& path, testkit::VarRef into) {
        a.PushStringArgument(path).PushByte(1).OpenFile().WriteVariable(into);
        return *this;
    }
    LogScript& Quit() {
        testkit::EmitClose(a, log_);
        testkit::EmitQuit(a);
        a.EndScript();
        return *this;
    }
    std::string Next(const std::string& what) { return last_ = what + std::to_string(labels_++); }
    const std::string& Last() const { return last_; }

    testkit::ScriptAssembler a{BuildId::k90r};

private:
    testkit::VarRef log_;
    testkit::VarRef value_;
    testkit::VarRef scratch_;
    int labels_;
    std::string last_;
};

}  // namespace nete2e
