#!/usr/bin/env python3
"""The code checks of scripts/ on files planted in a tree of their own: each form a check forbids fails it,
naming the planted file and the line, and a file of every allowed form passes. The checks are copied into
a temporary tree beside the planted sources, so what they read there is only what this test wrote.

In a planted file, a line that a check must name ends with the comment `// fault` (`# fault` in CMake).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "scripts")


def run(tree, script, *args):
    """Runs the copy of scripts/<script> in `tree`; (exit status, output)."""
    done = subprocess.run([sys.executable, os.path.join(tree, "scripts", script), *args], cwd=tree,
                          capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def write(tree, relative, text):
    path = os.path.join(tree, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(textwrap.dedent(text).lstrip("\n"))
    return path


def marked_lines(path):
    with open(path, encoding="utf-8") as f:
        return [n for n, line in enumerate(f, 1) if re.search(r"(?://|#) fault$", line.rstrip())]


class Tree(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="velmora-checks-")
        self.addCleanup(shutil.rmtree, self.tree)
        os.mkdir(os.path.join(self.tree, "scripts"))
        for script in ("check_rules", "check_layers"):
            shutil.copy(os.path.join(SCRIPTS, script), os.path.join(self.tree, "scripts", script))


class CheckRules(Tree):
    def faults_of(self, relative, text):
        """Plants the file, runs check_rules on it alone and answers the lines it names and the marked ones."""
        path = write(self.tree, relative, text)
        status, output = run(self.tree, "check_rules", path)
        named = [int(m.group(1)) for m in re.finditer(rf"^{re.escape(relative)}:(\d+): ", output, re.M)]
        return status, output, named, marked_lines(path)

    def test_each_swallowing_form_is_named(self):
        status, output, named, marked = self.faults_of("src/planted/swallowing.cpp", """
            int logged();
            void log();
            QCoro::Task<int> load(QString path);
            std::exception_ptr kept;

            int plainCatchAll() {
                try {
                    return logged();
                } catch (...) {  // fault
                    log();
                }
                return 0;
            }

            int leavesBeforeItsThrow(bool quiet) {
                try {
                    return logged();
                } catch (...) {  // fault
                    if (quiet) return 0;
                    throw;
                }
            }

            int throwsSomethingElseFirst() {
                try {
                    return logged();
                } catch (...) {  // fault
                    throw std::runtime_error("replaced");
                    throw;
                }
            }

            int namedHandlerReturns() {
                try {
                    return logged();
                } catch (const TaskCancelled&) {  // fault
                    return 0;
                } catch (...) {
                    log();
                }
                return 1;
            }

            void namedHandlerVariants() {
                try {
                    log();
                } catch (TaskCancelled&) {  // fault
                }
                try {
                    log();
                } catch (const velmora::TaskCancelled& cancelled) {  // fault
                    log();
                }
                try {
                    log();
                } catch (TaskCancelled const&) {  // fault
                    ignored = std::current_exception();
                }
            }

            void keptAndNeverRaised() {
                std::exception_ptr ignored;
                try {
                    log();
                } catch (...) {  // fault
                    ignored = std::current_exception();
                }
            }

            void keptAndOnlyTested() {
                std::exception_ptr failure;
                try {
                    log();
                } catch (...) {  // fault
                    failure = std::current_exception();
                }
                if (failure) log();
                while (!failure) log();
            }

            void keptInAMemberThatIsNeverRaised(Run* run) {
                try {
                    log();
                } catch (...) {  // fault
                    run->failure = std::current_exception();
                }
                kept = run->failed;
            }

            void keptHereAndRaisedOnlyInAnotherFunction() {
                std::exception_ptr failure;
                try {
                    log();
                } catch (...) {  // fault
                    failure = std::current_exception();
                }
            }

            QCoro::Task<> setAgainBeforeItGoesOn() {
                std::exception_ptr failure;
                try {
                    co_await first();
                } catch (...) {  // fault
                    failure = std::current_exception();
                }
                try {
                    co_await second();
                } catch (...) {
                    failure = std::current_exception();
                }
                if (failure) co_return failStep(std::move(failure));
            }

            void onlyTested() {
                std::exception_ptr failure;
                try {
                    log();
                } catch (...) {  // fault
                    failure = std::current_exception();
                }
                if (failure) log();
                if (bool(failure)) log();
            }

            void handedOnlyToALoggingCall(const Logger& logger) {
                std::exception_ptr failure;
                try {
                    log();
                } catch (...) {  // fault
                    failure = std::current_exception();
                }
                logger.warning(describe(failure));
                logFailure(failure);
            }

            void inALambdaOfItsOwn() {
                auto run = [] {
                    std::exception_ptr failure;
                    try {
                        log();
                    } catch (...) {  // fault
                        failure = std::current_exception();
                    }
                };
                run();
            }

            using Cancelled = TaskCancelled;
            typedef velmora::TaskCancelled Stopped;
            using Halted = Stopped;
            #define Ended TaskCancelled

            void handlersOfAliases() {
                try {
                    log();
                } catch (const Cancelled&) {  // fault
                }
                try {
                    log();
                } catch (Stopped& stopped) {  // fault
                    log();
                }
                try {
                    log();
                } catch (const Halted&) {  // fault
                    return;
                }
                try {
                    log();
                } catch (const Ended&) {  // fault
                }
            }

            QCoro::Task<> awaitsATemporary() {
                co_await load(QStringLiteral("a.pdf"));  // fault
                co_await [this] { return load(name); }();  // fault
            }

            #define AWAIT_LOAD(path) co_await load(path)  // fault

            // What an earlier check took for the ones above going on: a later function raising, returning
            // or handing on a name of the same spelling.
            void raisesItsOwn(std::exception_ptr failure) {
                if (failure) std::rethrow_exception(failure);
                finish(failure);
            }
            """)
        self.assertEqual(status, 1, output)
        self.assertEqual(named, marked, output)

    def test_every_form_that_passes_a_cancellation_on_passes(self):
        status, output, named, marked = self.faults_of("src/planted/clean.cpp", """
            int logged();
            void log();
            void finish(std::exception_ptr failure);
            void record(int code, std::exception_ptr failure, bool early);
            QCoro::Task<int> load(QString path);

            int passesOnFirst() {
                try {
                    return logged();
                } catch (...) {
                    passOnCancellation();
                    log();
                }
                return 0;
            }

            void throwsLast() {
                try {
                    log();
                } catch (...) {
                    log();
                    throw;
                }
            }

            int afterAHandlerOfCancellation() {
                try {
                    return logged();
                } catch (const TaskCancelled&) {
                    log();
                    throw;
                } catch (const std::exception& e) {
                    return 1;
                } catch (...) {
                    return 2;
                }
            }

            std::exception_ptr returned() {
                try {
                    log();
                } catch (...) {
                    return std::current_exception();
                }
                return nullptr;
            }

            void raisedLater() {
                std::exception_ptr failure;
                try {
                    log();
                } catch (...) {
                    failure = std::current_exception();
                }
                if (failure) std::rethrow_exception(failure);
            }

            void handedToACall() {
                std::exception_ptr failure;
                try {
                    log();
                } catch (...) {
                    failure = std::current_exception();
                }
                record(3, std::move(failure), true);
                std::exception_ptr other;
                try {
                    log();
                } catch (...) {
                    other = std::current_exception();
                }
                finish(std::move(other));
            }

            std::exception_ptr returnedLater() {
                std::exception_ptr saved;
                try {
                    log();
                } catch (...) {
                    saved = std::current_exception();
                }
                return saved;
            }

            void keptInAMemberRaisedElsewhere(Wait* wait) {
                try {
                    log();
                } catch (const TaskCancelled& cancelled) {
                    wait -> failure = std::current_exception();
                }
            }

            void raisesIt(Wait* wait) {
                if (wait->failure) std::rethrow_exception(wait->failure);
            }

            QCoro::Task<> eachStepGoesOnBeforeTheNextIsKept() {
                std::exception_ptr failure;
                try {
                    co_await first();
                } catch (...) {
                    failure = std::current_exception();
                }
                if (failure) co_return failStep(std::move(failure));
                try {
                    co_await second();
                } catch (const std::exception&) {
                    log();
                } catch (...) {
                    failure = std::current_exception();
                }
                if (failure) co_return failStep(std::move(failure));
            }

            void keptForTheFunctionAroundItsLambda() {
                std::exception_ptr failure;
                auto run = [&failure](int times) mutable {
                    try {
                        log();
                    } catch (...) {
                        failure = std::current_exception();
                    }
                };
                run(1);
                if (failure) std::rethrow_exception(failure);
            }

            auto keptInAValueThatIsReturned = [](QCoro::Task<> inner) -> QCoro::Task<Outcome> {
                Outcome outcome;
                try {
                    co_await std::move(inner);
                } catch (...) {
                    outcome.failure = std::current_exception();
                }
                co_return outcome;
            };

            using Cancelled = velmora::TaskCancelled;

            int afterAHandlerOfAnAlias() {
                try {
                    return logged();
                } catch (const Cancelled&) {
                    throw;
                } catch (...) {
                    return 2;
                }
            }

            QCoro::Task<> awaitsNames(Loader* loader) {
                auto loading = load(QStringLiteral("a.pdf"));
                const int pages = co_await std::move(loading);
                co_await loader->next();
                co_await *loader;
            }

            // Not code: catch (...) { } and co_await load(x) in a comment, or in a text:
            const char* text = "catch (...) { } co_await load(x)";
            """)
        self.assertEqual(status, 0, output)
        self.assertEqual(named, [], output)
        self.assertIn("check_rules: 1 files", output)


# A tree of three libraries, low to high, each with a header and a source, listed and described; a
# module beside them; and the tests of each library, made by the functions tests/CMakeLists.txt defines
# (an option of theirs links a test library), with what several tests share in tests/support/.
LIBRARIES = {
    "src/CMakeLists.txt": """
        velmora_library(low)
        velmora_library(middle DEPS velmora_low)
        set(HIGH_DEPS velmora_middle)
        velmora_library(high DEPS ${HIGH_DEPS})
        add_library(velmora_plugin MODULE high/plugin/plugin.cpp high/plugin/plugin_api.h)
        target_link_libraries(velmora_plugin PRIVATE Qt6::Widgets)
        """,
    "src/low/sources.cmake": "set(sources low.h low.cpp)\n",
    "src/middle/sources.cmake": "set(sources middle.h middle.cpp)\n",
    "src/high/sources.cmake": "set(sources high.h high.cpp plugin/plugin_api.h)\n",
    "src/low/low.h": "#pragma once\n#include <vector>\n",
    "src/low/low.cpp": '#include "low/low.h"\n#include "low.h"\n#include <low/low.h>\n',
    "src/middle/middle.h": '#pragma once\n#include "low/low.h"\n',
    "src/middle/middle.cpp": '#include "middle/middle.h"\n#include <low/low.h>\n#include "../low/low.h"\n',
    "src/high/high.h": "#pragma once\n#include <middle/middle.h>\n",
    "src/high/high.cpp": '#include "high/high.h"\n#  include<low/low.h>\n#include <QString>\n',
    "src/high/plugin/plugin_api.h": "#pragma once\n#include <QObject>\n",
    "src/high/plugin/plugin.cpp": '#include "high/plugin/plugin_api.h"\n#include "plugin_api.h"\n',
    "src/README.md": """
        | # | Library | What |
        |---|---------|------|
        | 1 | `velmora_low` | low |
        | 2 | `velmora_middle` | middle |
        | 3 | `velmora_high` | high |
        """,
    "tests/CMakeLists.txt": """
        add_library(velmora_test_support STATIC support/test_main.cpp)
        target_link_libraries(velmora_test_support PUBLIC GTest::gtest velmora_low)
        add_library(velmora_test_upper STATIC support/upper.cpp)
        target_link_libraries(velmora_test_upper PUBLIC velmora_test_support velmora_middle)
        function(velmora_test_extras target)
          if("UPPER" IN_LIST ARGN)
            target_link_libraries(${target} PRIVATE velmora_test_upper)
          endif()
        endfunction()
        function(velmora_test folder)
          velmora_test_extras(test_${folder} ${ARGN})
          target_link_libraries(test_${folder} PRIVATE velmora_test_support ${ARGN})
        endfunction()
        function(velmora_desktop_test folder)
          target_link_libraries(test_${folder} PRIVATE velmora_test_support ${ARGN})
        endfunction()
        velmora_test(low velmora_low)
        velmora_test(middle UPPER velmora_middle)
        velmora_test(high velmora_high)
        target_link_libraries(test_high PRIVATE velmora_test_upper)
        velmora_desktop_test(middle/desktop velmora_middle)
        """,
    "tests/support/test_main.cpp": '#include "low/low.h"\n#include "support/shared.h"\n',
    "tests/support/shared.h": '#pragma once\n#include "low/low.h"\n',
    "tests/support/upper.h": '#pragma once\n#include "middle/middle.h"\n#include "support/shared.h"\n',
    "tests/support/upper.cpp": '#include "support/upper.h"\n#include "middle/middle.h"\n',
    "tests/low/low_test.cpp": '#include "low/low.h"\n#include "support/shared.h"\n#include <gtest/gtest.h>\n',
    "tests/middle/middle_test.cpp": '#include "middle/middle.h"\n#include "support/upper.h"\n',
    "tests/middle/desktop/middle_rig_test.cpp": '#include "middle/middle.h"\n',
    "tests/high/high_test.cpp": '#include "high/high.h"\n#include "support/upper.h"\n',
}


class CheckLayers(Tree):
    def plant(self, changes=None):
        files = {**LIBRARIES, **(changes or {})}
        for relative, text in files.items():
            if text is not None:
                write(self.tree, relative, text)
        return run(self.tree, "check_layers")

    def assert_named(self, output, kind, changes):
        """Each planted file's lines marked as faults are the lines the output names, of that kind."""
        for relative in changes:
            named = sorted(int(n) for n in re.findall(rf"^{kind}: {re.escape(relative)}:(\d+): ", output, re.M))
            self.assertEqual(named, marked_lines(os.path.join(self.tree, relative)), f"{relative}\n{output}")

    def test_a_tree_in_order_passes(self):
        status, output = self.plant()
        self.assertEqual(status, 0, output)
        self.assertIn("check_layers: 3 libraries in order, 8 files, 4 test executables, no wrong-way include or "
                      "link", output)

    def test_each_include_upward_is_named_with_its_line(self):
        changes = {"src/low/low.cpp": """
            #include "low/low.h"
            #include "middle/middle.h"  // fault
            #include <high/high.h>  // fault
            #include "../middle/middle.h"  // fault
              #  include<high/high.h>  // fault
            #include <vector>
            #define HIGHER "high/high.h"
            #define ALSO_HIGHER HIGHER
            #define OWN <low/low.h>
            #include HIGHER  // fault
            #include ALSO_HIGHER  // fault
            #include OWN
            #include NAMED_NOWHERE  // fault
            #include /* behind a comment */ "high/high.h"  // fault
            #include MADE(high)  // fault
            """}
        status, output = self.plant(changes)
        self.assertEqual(status, 1, output)
        self.assert_named(output, "include", changes)
        self.assertIn("velmora_low includes high/high.h (velmora_high), which it does not link", output)
        self.assertIn("velmora_low includes high/high.h (through the macro HIGHER) (velmora_high)", output)

    def test_each_upward_link_is_named_with_its_line(self):
        changes = {
            "src/CMakeLists.txt": """
                velmora_library(low)
                velmora_library(middle DEPS velmora_low)
                set(HIGH_DEPS velmora_middle)
                velmora_library(high DEPS ${HIGH_DEPS})
                set(UPWARD velmora_test_anything velmora_high)
                target_link_libraries(velmora_low PUBLIC Qt6::Core ${UPWARD})  # fault
                velmora_library(extra DEPS ${SET_ELSEWHERE})  # fault
                add_library(velmora_plugin MODULE high/plugin/plugin.cpp high/plugin/plugin_api.h)
                target_link_libraries(velmora_plugin PRIVATE Qt6::Widgets velmora_low)  # fault
                """,
            "tests/CMakeLists.txt": LIBRARIES["tests/CMakeLists.txt"].replace(
                "velmora_test(low velmora_low)", "velmora_test(low velmora_low velmora_middle)  # fault").replace(
                "velmora_test(middle UPPER velmora_middle)", "velmora_test(low/desktop UPPER velmora_low)  # fault"
            ).replace("velmora_desktop_test(middle/desktop velmora_middle)",
                      "velmora_desktop_test(middle/desktop velmora_high)  # fault\n"
                      "velmora_test(middle velmora_middle)\n"
                      "target_link_libraries(test_middle PRIVATE velmora_test_support velmora_high)  # fault"),
            "src/extra/sources.cmake": "set(sources)\n",
            "src/README.md": LIBRARIES["src/README.md"] + "| 4 | `velmora_extra` | extra |\n",
        }
        status, output = self.plant(changes)
        self.assertEqual(status, 1, output)
        self.assert_named(output, "link", ["src/CMakeLists.txt", "tests/CMakeLists.txt"])
        self.assertIn("velmora_low links velmora_high, which is not below it", output)
        self.assertIn("links ${SET_ELSEWHERE}, a variable set nowhere in src/CMakeLists.txt", output)
        self.assertIn("the module velmora_plugin links velmora_low; a module links no library of the program",
                      output)
        self.assertIn("test_low_desktop (the tests of velmora_low) links velmora_middle (through "
                      "velmora_test_upper), which is above it", output)

    def test_each_include_of_a_test_or_a_module_beyond_its_links_is_named(self):
        changes = {
            "tests/low/low_test.cpp": """
                #include "low/low.h"
                #include "middle/middle.h"  // fault
                #include "support/shared.h"
                #include "support/upper.h"  // fault
                #define UPPER_HEADER <high/high.h>
                #include UPPER_HEADER  // fault
                """,
            "tests/middle/desktop/middle_rig_test.cpp": """
                #include "middle/middle.h"
                #include "support/upper.h"
                #include "support/highest.h"  // fault
                """,
            "tests/support/highest.h": '#pragma once\n#include "support/shared.h"\n#include "high/high.h"\n',
            "tests/support/test_main.cpp": """
                #include "low/low.h"
                #include "middle/middle.h"  // fault
                """,
            "src/high/plugin/plugin.cpp": """
                #include "high/plugin/plugin_api.h"
                #include "high/high.h"  // fault
                #include "low/low.h"  // fault
                """,
        }
        status, output = self.plant(changes)
        self.assertEqual(status, 1, output)
        self.assert_named(output, "include", changes)
        self.assertIn("include: tests/low/low_test.cpp:4: test_low includes middle/middle.h through "
                      "support/upper.h (velmora_middle), which it does not link", output)

    def test_each_other_fault_is_named(self):
        cases = {
            "a link upward": ({"src/CMakeLists.txt": LIBRARIES["src/CMakeLists.txt"].replace(
                "velmora_library(low)", "velmora_library(low DEPS velmora_high)")},
                "link: src/CMakeLists.txt:1: velmora_low links velmora_high, which is not below it"),
            "a file in no library": ({"src/stray.cpp": "int stray;\n"},
                                     "place: stray.cpp lies in no library folder"),
            "tests of no library": ({"tests/stray/stray_test.cpp": "int stray;\n"},
                                    "place: tests/stray/stray_test.cpp lies in the tests of no library"),
            "a test executable of no library": (
                {"tests/CMakeLists.txt": LIBRARIES["tests/CMakeLists.txt"] + "velmora_test(stray velmora_low)\n"},
                "place: tests/CMakeLists.txt:22: tests/stray are the tests of no library"),
            "a source in no list": ({"src/middle/extra.cpp": "int extra;\n"},
                                    "list: middle/extra.cpp is in neither src/middle/sources.cmake"),
            "a listed file missing": ({"src/high/high.cpp": None},
                                      "list: src/high/sources.cmake names high.cpp, which does not exist"),
            "the table out of order": ({"src/README.md": LIBRARIES["src/README.md"].replace(
                "`velmora_middle`", "`velmora_swap`").replace("`velmora_high`", "`velmora_middle`").replace(
                "`velmora_swap`", "`velmora_high`")}, "readme: the table in src/README.md"),
        }
        for name, (changes, fault) in cases.items():
            with self.subTest(name):
                for folder in ("src", "tests"):
                    shutil.rmtree(os.path.join(self.tree, folder), ignore_errors=True)
                status, output = self.plant(changes)
                self.assertEqual(status, 1, output)
                self.assertIn(fault, output)


if __name__ == "__main__":
    unittest.main(verbosity=2)
