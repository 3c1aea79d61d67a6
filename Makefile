# Two entry points for a newcomer: `make run` and `make test`.
# Each one installs what is missing, configures, builds and then runs.
BUILD ?= build
# The same code built with AddressSanitizer and UndefinedBehaviorSanitizer, in its own folder.
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
# ccache: paths relative to the checkout, so a fresh clone reuses earlier results;
# sloppiness settings needed for precompiled headers.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: run test test-asan build setup configure clean format format-check lint tidy bench bench-sync bench-registro bench-sif bench-esercizio bench-libreria bench-cruscotto bench-docmd bench-memoria fuzz manual-pictures sync-generativo sync-aperti sync-mutanti sync-rami

setup:
	@bash scripts/setup.sh

configure: setup
	@bash scripts/configure.sh $(BUILD)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

# The format and lint checks come first: they take seconds.
test: build format-check lint
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

# The sources put in form: clang-format on the C++ code, Prettier on the interface.
format: setup
	@bash scripts/formato.sh applica

# Lists the files `make format` would change and fails when there are any.
format-check: setup
	@bash scripts/formato.sh controlla

# ESLint on the interface: the recommended rules and React's rules of hooks.
lint: setup
	cd ui && node_modules/.bin/eslint --max-warnings 0 .

# clang-tidy (.clang-tidy) on the C++ sources through the build's compile_commands.json.
# Not part of `make test`: on two cores it takes far longer than the tests' budget allows.
# TIDY_FILES narrows it to some files (a regular expression on their paths).
TIDY_FILES ?= /(libs|apps|fuzz|bench)/
tidy: configure
	@bash scripts/tidy.sh $(BUILD) $(JOBS) '$(TIDY_FILES)'

# Command latency beside the raw SQLite floor, in a temporary folder removed at the end,
# then the whole print of a project dossier through vlm-cmd beside its raw SQLite + cairo
# floor, and the PDF renderer alone on a dossier of 100 and of 300 SIFs beside raw cairo.
# Each pair runs on one processor, alternating; each figure is a median printed with the
# machine's load. Informative: missed targets are printed, never a failure.
# BENCH_ARGS adds options of vlm-bench: `make bench BENCH_ARGS=--cresciuto` also opens a
# project grown by six versions of 100,000 hazards, built once (minutes, a few GB) and kept
# between runs in $VLM_BENCH_CACHE, else $XDG_CACHE_HOME/velmaro-bench, else ~/.cache/velmaro-bench.
BENCH_ARGS ?=
bench: build
	@d=$$(mktemp -d) && trap 'rm -rf "$$d"' EXIT && $(BUILD)/bin/vlm-bench --cartella "$$d" $(BENCH_ARGS)
	@d=$$(mktemp -d) && trap 'rm -rf "$$d"' EXIT && $(BUILD)/bin/vlm-bench-pdf --cartella "$$d"

# How the synchronisation grows with what it carries: push, pull preview and pull apply of
# 5,000 to 50,000 changed hazards, each beside its raw SQLite floor, with the time per record
# and the exponent of the growth; then a pull of 3,000 records made on two workstations with
# the same unique key beside a pull of as many new records. Medians, printed with the load.
# Informative: it fails only when a step fails. BENCH_SYNC_ARGS adds options of
# vlm-bench-sync (--dimensioni, --chiavi, --corse, --solo, --vlm-cmd for another build).
BENCH_SYNC_ARGS ?=
bench-sync: build
	@d=$$(mktemp -d) && trap 'rm -rf "$$d"' EXIT && $(BUILD)/bin/vlm-bench-sync --cartella "$$d" $(BENCH_SYNC_ARGS)

# The hazard register of the real window on 10,000 hazards: from the list call to the rows
# painted, sorts and searches by text and by shown label, beside the raw command. Needs node, Xvfb and WebKitWebDriver.
# Informative like the above: it fails only when a step fails.
bench-registro: build
	@node bench/registro_finestra.mjs --app $(BUILD)/bin/velmaro --vlm-cmd $(BUILD)/bin/vlm-cmd \
	  --driver "$$(command -v WebKitWebDriver)" --xvfb "$$(command -v Xvfb)"

# A SIF of 30 devices in the real window: from a device change to the calculation tab
# painted with the new result, beside the write and the calculation through vlm-cmd.
bench-sif: build
	@node bench/sif_finestra.mjs --app $(BUILD)/bin/velmaro --vlm-cmd $(BUILD)/bin/vlm-cmd \
	  --driver "$$(command -v WebKitWebDriver)" --xvfb "$$(command -v Xvfb)"

# The operating statistics of the real window on 50,000 operating records: from a new end
# of the period to the table painted, beside the command through the bridge and vlm-cmd.
bench-esercizio: build
	@node bench/esercizio_finestra.mjs --app $(BUILD)/bin/velmaro --vlm-cmd $(BUILD)/bin/vlm-cmd --sqlite3 "$$(command -v sqlite3)" \
	  --driver "$$(command -v WebKitWebDriver)" --xvfb "$$(command -v Xvfb)"

# Typing in long safety documents in the real window, on 1 MiB of long paragraphs and on
# 200 KB of 20,000 short lines with links, a table and raw HTML: each key to its painted
# frame in alternating runs beside a plain text area of the editor's box holding the same
# text, the longest frame, and the preview's delay after the last key. Informative: it
# fails only when a step fails.
bench-docmd: build
	@node bench/docmd_finestra.mjs --app $(BUILD)/bin/velmaro --vlm-cmd $(BUILD)/bin/vlm-cmd \
	  --driver "$$(command -v WebKitWebDriver)" --xvfb "$$(command -v Xvfb)"

# The device library screen of the real window on 10,000 devices: from the list call to the
# rows painted, a typed search and a scroll to the end, beside the raw command. Needs node,
# Xvfb and WebKitWebDriver. Informative: it fails only when a step fails.
bench-libreria: build
	@node bench/libreria_finestra.mjs --app $(BUILD)/bin/velmaro --vlm-cmd $(BUILD)/bin/vlm-cmd \
	  --driver "$$(command -v WebKitWebDriver)" --xvfb "$$(command -v Xvfb)"

# The dashboard of the real window on 10,000 hazards, 1,000 SIFs and 10,000 documents: from
# the sign-in's submit to the dashboard painted, beside its three lists through vlm-cmd.
# Needs node, Xvfb, WebKitWebDriver and the sqlite3 shell. Informative like the above.
bench-cruscotto: build
	@node bench/cruscotto_finestra.mjs --app $(BUILD)/bin/velmaro --vlm-cmd $(BUILD)/bin/vlm-cmd \
	  --driver "$$(command -v WebKitWebDriver)" --xvfb "$$(command -v Xvfb)"

# The memory of the real window over an hour of ordinary work on the example project: the
# same round of screens (registers, a SIF's calculation, the dossier's preview, sync,
# versions, users, library, the manual, a workbook export) again and again, the RSS and
# PSS of the program and of its web process printed after each round, with the slope of
# each half in MB a minute and whether it levels off. MEMORIA_ARGS adds options
# (--minuti N, --pausa MS, --solo report,sif). Informative: it fails only when a step fails.
MEMORIA_ARGS ?=
bench-memoria: build
	@node bench/memoria_finestra.mjs --app $(BUILD)/bin/velmaro \
	  --driver "$$(command -v WebKitWebDriver)" --xvfb "$$(command -v Xvfb)" --xdotool "$$(command -v xdotool)" $(MEMORIA_ARGS)

# The pictures of the user manual, taken again from the real window (under Xvfb) on the
# example project in English and Italian: ui/docs/manuale/img/*.webp and the logo.
manual-pictures: build
	@node scripts/immagini_manuale.mjs --app $(BUILD)/bin/velmaro \
	  --driver "$$(command -v WebKitWebDriver)" --xvfb "$$(command -v Xvfb)"

# The test suite under the sanitizers; the real-window test is left out there.
test-asan: setup
	@bash scripts/configure.sh $(ASAN_BUILD) -DVLM_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

# Fuzzing with clang's libFuzzer in a build folder of its own (`make test` only replays
# the seeds): each target runs FUZZ_SECONDS and any crash, leak or hang fails.
# FUZZ_TARGETS picks targets.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= richieste progetti archivi pacchetti csv immagini
# The interface is not part of it: its npm packages are not installed.
fuzz:
	@bash scripts/setup.sh --senza-interfaccia
	@bash fuzz/esegui.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS) $(FUZZ_TARGETS)

# Generated histories of synchronisation on three workstations and a hub, longer than
# `make test` runs them: SEED picks the first seed, STEPS the steps of each sequence,
# DURATA (seconds) keeps drawing seeds from SEED on until then; SHRINK (seconds) bounds the
# search for the shortest failing sequence. A failure prints it as a case to paste. MONDO=classico
# draws the first world (the administrator alone, the generic commands), where NAMED's cases
# were found; the default is the team's world.
SEED ?= 1000
STEPS ?= 200
DURATA ?=
SHRINK ?= 900
MONDO ?= squadra
sync-generativo: build
	VLM_CMD=$(CURDIR)/$(BUILD)/bin/vlm-cmd VLM_CMD_PROVA=$(CURDIR)/$(BUILD)/bin/vlm-cmd-prova \
	  VLM_GEN_SEED=$(SEED) VLM_GEN_STEPS=$(STEPS) VLM_GEN_MONDO=$(MONDO) \
	  VLM_GEN_DURATA=$(DURATA) VLM_GEN_SHRINK=$(SHRINK) \
	  python3 tests/e2e/vlm_cmd/test_sync_generativo.py -v GeneratedHistories.test_fixed_seeds

# The generated histories on which a fault of synchronisation is still open: they fail until
# it is mended, and then move to the cases `make test` runs.
sync-aperti: build
	VLM_CMD=$(CURDIR)/$(BUILD)/bin/vlm-cmd VLM_CMD_PROVA=$(CURDIR)/$(BUILD)/bin/vlm-cmd-prova VLM_GEN_APERTI=1 \
	  python3 tests/e2e/vlm_cmd/test_sync_generativo.py -v GeneratedHistories.test_open_shapes

# Faults planted in the rules of synchronisation (scripts/mutanti/*.patch, each saying which
# rule it breaks), to learn which ones the generated histories find on their own. The sources
# are copied into $(MUT_BUILD)/sorgenti; each patch is applied there in turn and vlm-cmd built
# in $(MUT_BUILD)/build (the checkout is never touched). Under each fault the generator runs its
# generated part only, never its named cases: the fixed seeds of `make test`, then a search of
# DURATA_MUTANTI seconds on fresh seeds from SEME_MUTANTI. A seed that fails is run again
# without the fault. Prints one line per fault, also written to $(MUT_BUILD)/esiti.json; MUTANTI
# names some faults, PARALLELI_MUTANTI runs that many at once. Long (up to twenty minutes a
# fault): never part of `make test`.
MUT_BUILD ?= build-mutanti
DURATA_MUTANTI ?= 600
SEME_MUTANTI ?= 5000
PARALLELI_MUTANTI ?= 1
MUTANTI ?=
sync-mutanti: setup
	python3 scripts/sync_mutanti.py --build $(MUT_BUILD) --durata $(DURATA_MUTANTI) --seme $(SEME_MUTANTI) \
	  --paralleli $(PARALLELI_MUTANTI) --jobs $(JOBS) $(MUTANTI)

# The branches of libs/sync that no test takes both ways. In $(COV_BUILD) libs/sync alone is
# built with coverage (every other library as `make build` builds it), the tests run there
# (all of ctest, or those COV_TESTS matches, a regular expression), and scripts/sync_rami.py
# prints a count per file, then one line per branch taken one way only or never reached.
# Long: never part of `make test`.
COV_BUILD ?= build-cov
COV_TESTS ?=
sync-rami: setup
	@bash scripts/configure.sh $(COV_BUILD) -DVLM_COPERTURA_SYNC=ON
	cmake --build $(COV_BUILD) -j $(JOBS)
	find $(COV_BUILD) -name '*.gcda' -delete
	-cd $(COV_BUILD) && ctest -j 2 --timeout 900 $(if $(COV_TESTS),-R '$(COV_TESTS)')
	python3 scripts/sync_rami.py $(COV_BUILD) --riepilogo

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
