# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2154
# The rows beside their floors, sourced by bench/run, whose helpers (seconds, ratio, ok,
# peak, mib) and paths ($data, $tarv, $gen, $floor, $runs) they use. Each table runs every
# row's commands and their floors in turn in each round (bench/floor.c):
#   loading: tarv /p on grammars of 10,000 and 50,000 tokens whose sections stand in list
#     order, children first, in reverse and in random order, and on names that are not
#     bracket runs, beside reading the files and beside the one-pass floor (read, memchr
#     every "<", hash every name);
#   texts: 7.5 MB, 11.5 MB, a body of 1,000,000 short tokens and 100 MB, beside writing
#     the same bytes from one reused 1 MiB buffer and from one whole buffer;
#   tarv-gen: one 100 MB text, beside tarv writing the same text.
# Twice: in new-file mode (every output deleted before its run) and in overwrite mode
# (the output of the round before is there to be truncated).

# name|make_inputs.py arguments
floor_load_rows=(
  "load10000|--tokens 10000"
  "children10000|--tokens 10000 --order children"
  "reverse10000|--tokens 10000 --order reverse"
  "random10000|--tokens 10000 --order random"
  "nested10000|--tokens 10000 --nested-names"
  "load50000|--tokens 50000"
  "children50000|--tokens 50000 --order children"
  "reverse50000|--tokens 50000 --order reverse"
  "random50000|--tokens 50000 --order random"
  "nested50000|--tokens 50000 --nested-names"
)
floor_text_rows=(
  "gen7|--tokens 10000 --target-bytes 7500000"
  "small|--tokens 100 --target-bytes 11500000"
  "names|--tokens 1000 --shuffled-body 1000000"
  "gen100|--tokens 10000 --target-bytes 100000000"
)

# Writes every row's inputs into $data, and each text row's text ($name.text), with which
# its floors write the same bytes.
floor_inputs() {
  local row name
  for row in "${floor_load_rows[@]}" "${floor_text_rows[@]}"; do
    name=${row%%|*}
    # shellcheck disable=SC2086
    python3 bench/make_inputs.py --out "$data" --name "$name" ${row#*|} >/dev/null
  done
  for row in "${floor_text_rows[@]}"; do
    name=${row%%|*}
    (cd "$data" && "$tarv" /p /t "$name.template" /o "$name.text" >/dev/null)
  done
  # The text that tarv-gen --seed=1234567 writes is tarv /p's, with a newline after it
  # unless it ends in one.
  (cd "$data" && "$gen" --seed=1234567 --jobs=1 gen100.template >gen100.gen.out &&
    { cmp -s gen100.gen.out gen100.text ||
      head -c -1 gen100.gen.out | cmp -s - gen100.text; }) ||
    { echo "tarv-gen's text differs from tarv's" >&2; exit 1; }
}

# Runs the commands in rounds; "@out FILE" before a command names its output, which mode
# "new" deletes before each run. Prints one result per command (bench/median_time.py).
floor_measure() {
  local mode=$1
  shift
  local words=() word next_is_out=""
  for word in "$@"; do
    if [ "$word" = "@out" ]; then next_is_out=1; continue; fi
    if [ -n "$next_is_out" ]; then
      # median_time.py removes and opens files from its own folder, not from --cwd.
      [ "$mode" = new ] && words+=(--remove "$data/$word")
      next_is_out=""
      continue
    fi
    words+=("$word")
  done
  python3 bench/median_time.py --runs "$runs" --budget 240 --cwd "$data" -- "${words[@]}"
}

# The median of five peaks of one command: a peak moves by a few hundred KiB from run to
# run, as the kernel counts resident pages in batches.
median_peak() {
  local i
  for i in 1 2 3 4 5; do peak "$@"; done | sort -n | sed -n 3p
}

# The process's own peak: tarv /p on the examples' smallest pair, which runs the same code
# on a few hundred bytes. A load's memory beside its file is counted net of it.
process_peak() {
  cp examples/blurb.tpl examples/blurb.grammar "$data/"
  median_peak "$tarv" /p /t blurb.tpl /o blurb.out
}

# The names row's peak over its input and text together.
names_to_io() {
  local bytes=$(( $(stat -c %s "$data/names.grammar") + $(stat -c %s "$data/names.template") +
                  $(stat -c %s "$data/names.text") ))
  ratio "$1" "$(awk -v b="$bytes" 'BEGIN { print b / 1024 }')"
}

floor_ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }

# One table's rounds: per row, tarv /p on its template and its two floors (loading: read
# the files, and the one-pass scan; texts: write the row's text from one reused 1 MiB
# buffer and from one whole buffer), then the commands given after the kind. Prints one
# line per row: its name, the three medians in seconds and tarv's peak in KiB; then one
# median per command given.
floor_rounds() {
  local mode=$1 kind=$2
  shift 2
  local -n rows="floor_${kind}_rows"
  local row name i commands=() results
  for row in "${rows[@]}"; do
    name=${row%%|*}
    commands+=(@out "$name.out" "$tarv" /p /t "$name.template" /o "$name.out" ::)
    case $kind in
      load) commands+=("$floor" read "$name.template" "$name.grammar" ::
                       "$floor" scan "$name.template" "$name.grammar" ::) ;;
      text) commands+=(@out "$name.chunk.out" "$floor" write-chunked "$name.text" "$name.chunk.out" ::
                       @out "$name.whole.out" "$floor" write-whole "$name.text" "$name.whole.out" ::) ;;
    esac
  done
  mapfile -t results < <(floor_measure "$mode" "${commands[@]}" "$@")
  for i in "${!rows[@]}"; do
    name=${rows[$i]%%|*}
    echo "$name $(seconds "${results[$((3 * i))]}") $(seconds "${results[$((3 * i + 1))]}")" \
      "$(seconds "${results[$((3 * i + 2))]}")" \
      "$(median_peak "$tarv" /p /t "$name.template" /o "$name.out")"
  done
  for ((i = 3 * ${#rows[@]}; i < ${#results[@]}; i++)); do
    seconds "${results[$i]}"
  done
}

# Loading: tarv /p on each grammar with its one-sentence template.
floor_load_table() {
  local mode=$1 name t r s peak_k file_b to_scan to_file goal own_k
  own_k=$(process_peak)
  echo "   (x file: the peak net of the process's own, $(mib "$own_k") MiB, beside the file)"
  printf '%-14s %10s %9s %9s %9s %9s %9s %9s  %s\n' grammar "file MB" "tarv ms" "read ms" \
    "scan ms" "x scan" "peak MiB" "x file" goal
  while read -r name t r s peak_k; do
    file_b=$(stat -c %s "$data/$name.grammar")
    to_scan=$(ratio "$t" "$s")
    to_file=$(ratio "$((peak_k - own_k))" "$(awk -v b="$file_b" 'BEGIN { print b / 1024 }')")
    goal="<= 2 x scan, <= 2.5 x file: $(ok "$to_scan" 2 '<=') $(ok "$to_file" 2.5 '<=')"
    case $name in
      load10000) goal="$goal; < 15 ms: $(ok "$(floor_ms "$t")" 15 '<=')" ;;
      load50000) goal="$goal; < 70 ms, < 25 MiB: $(ok "$(floor_ms "$t")" 70 '<=')\
 $(ok "$(mib "$peak_k")" 25 '<=')" ;;
    esac
    printf '%-14s %10.2f %9s %9s %9s %9s %9s %9s  %s\n' "$name" \
      "$(awk -v b="$file_b" 'BEGIN { print b / 1e6 }')" "$(floor_ms "$t")" "$(floor_ms "$r")" \
      "$(floor_ms "$s")" "$to_scan" "$(mib "$peak_k")" "$to_file" "$goal"
  done < <(floor_rounds "$mode" load)
}

# Texts: tarv /p writing each text beside the two C writes of the same bytes, and
# tarv-gen's one 100 MB text beside tarv's.
floor_text_table() {
  local mode=$1 lines line name t c w peak_k text_b to_whole to_text to_tarv goal tarv100=0
  mapfile -t lines < <(floor_rounds "$mode" text --stdout "$data/gen100.gen.out" \
    @out gen100.gen.out "$gen" --seed=1234567 --jobs=1 gen100.template)
  printf '%-10s %9s %9s %9s %9s %9s %9s %9s  %s\n' text "text MB" "tarv ms" "1MiB ms" \
    "whole ms" "x whole" "peak MiB" "x text" goal
  for line in "${lines[@]:0:${#floor_text_rows[@]}}"; do
    read -r name t c w peak_k <<<"$line"
    [ "$name" = gen100 ] && tarv100=$t
    text_b=$(stat -c %s "$data/$name.text")
    to_whole=$(ratio "$t" "$w")
    to_text=$(ratio "$peak_k" "$(awk -v b="$text_b" 'BEGIN { print b / 1024 }')")
    case $name in
      gen7) goal="<= 3 x whole: $(ok "$to_whole" 3 '<=')" ;;
      gen100) goal="<= 2 x whole: $(ok "$to_whole" 2 '<='), < 1.3 x text: $(ok "$to_text" 1.3 '<=')" ;;
      small) goal="<= 2.5 x whole: $(ok "$to_whole" 2.5 '<=')" ;;
      names) goal="peak <= 4 x in+text: $(ok "$(names_to_io "$peak_k")" 4 '<=')" ;;
    esac
    printf '%-10s %9.2f %9s %9s %9s %9s %9s %9s  %s\n' "$name" \
      "$(awk -v b="$text_b" 'BEGIN { print b / 1e6 }')" "$(floor_ms "$t")" "$(floor_ms "$c")" \
      "$(floor_ms "$w")" "$to_whole" "$(mib "$peak_k")" "$to_text" "$goal"
  done
  local g gen_peak
  g=${lines[${#floor_text_rows[@]}]}
  gen_peak=$(python3 bench/peak_memory.py --cwd "$data" -- \
    bash -c "'$gen' --seed=1234567 --jobs=1 gen100.template >gen100.gen.out")
  to_tarv=$(ratio "$g" "$tarv100")
  to_text=$(ratio "$gen_peak" "$(awk -v b="$(stat -c %s "$data/gen100.text")" \
    'BEGIN { print b / 1024 }')")
  echo "   tarv-gen, one 100 MB text: $(floor_ms "$g") ms, $to_tarv x tarv's, $(mib "$gen_peak")" \
    "MiB, $to_text x the text (goals <= 1.3 x tarv, <= 1.2 x text:" \
    "$(ok "$to_tarv" 1.3 '<=') $(ok "$to_text" 1.2 '<='))"
}

floor_tables() {
  local mode
  floor_inputs
  for mode in new overwrite; do
    echo
    echo "== Loading beside the floor, $mode-file mode (median of up to $runs rounds after a"
    echo "   warm-up round, all commands in turn in each round; peak memory of the whole process)"
    floor_load_table "$mode"
    echo
    echo "== Texts beside the floor, $mode-file mode (the same rounds; tarv-gen --jobs=1 last)"
    floor_text_table "$mode"
  done
}
