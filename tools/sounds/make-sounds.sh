#!/usr/bin/env bash
# Synthesises the game's music and sound effects with sox and encodes them with oggenc and lame.
#   tools/sounds/make-sounds.sh <resources-folder>
# Writes music/coba_loop.ogg, music/House_brenvia.ogg and the sfx/*.mp3 effects. The output
# depends only on the sox, vorbis-tools and lame versions (sox runs in repeatable mode and the
# Ogg stream serial number is fixed).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 <resources-folder>" >&2
  exit 2
fi
out=$1
for tool in sox oggenc lame; do
  command -v "$tool" >/dev/null || { echo "make-sounds: $tool is missing" >&2; exit 1; }
done
mkdir -p "$out/music" "$out/sfx"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=44100
sx() { sox -R -q -D "$@"; }
gen() { sx -r $rate -n "$@"; } # <out> <effects...>: synthesis from nothing at $rate
calc() { awk "BEGIN { print $1 }"; }
# fit <samples> <target samples>: the sox effect that cuts or pads a sound to the target length
# (its words are meant to be split into arguments).
fit() {
  if [ "$1" -ge "$2" ]; then echo "trim 0 $2s"; else echo "pad 0 $(($2 - $1))s"; fi
}

# Semitones from A4 of a note name such as C4, F#3 or Bb2.
semi() {
  local name=$1 letter=${1:0:1} rest=${1:1} pc accidental=0
  case $letter in
    C) pc=0 ;; D) pc=2 ;; E) pc=4 ;; F) pc=5 ;; G) pc=7 ;; A) pc=9 ;; B) pc=11 ;;
    *) echo "make-sounds: bad note $name" >&2; exit 1 ;;
  esac
  case $rest in
    \#*) accidental=1; rest=${rest:1} ;;
    b*) accidental=-1; rest=${rest:1} ;;
  esac
  echo $(( 12 * (rest + 1) + pc + accidental - 69 ))
}

# ---- Instruments. Each writes a mono file of exactly $2 samples for the notes in $3
# ---- (comma-separated; "-" is silence). Sounds decay inside their length.

silence() { gen -c 1 "$1" trim 0 "$2s"; }

# A plucked tone (triangle with a soft octave), decaying like a string; $4 is the level in dB.
pluck() {
  local file=$1 len=$2 level=${4:--6} n
  n=$(semi "$3")
  gen "$file" synth 1.5 triangle "%$n" sine "%$((n + 12))" remix 1v0.75,2v0.25 \
    fade l 0.003 1.5 1.5 trim 0 "${len}s" fade t 0 "${len}s" 0.02 gain "$level"
}

# A round electric-piano chord: sines with a touch of the second harmonic, slower decay.
keys() {
  local file=$1 len=$2 level=${4:--9} parts=() mix=() i=1 note n
  IFS=, read -ra notes <<<"$3"
  for note in "${notes[@]}"; do
    n=$(semi "$note")
    parts+=(sine "%$n" sine "%$((n + 12))")
    mix+=("${i}v0.8" "$((i + 1))v0.2")
    i=$((i + 2))
  done
  local joined
  joined=$(IFS=,; echo "${mix[*]}")
  gen "$file" synth 3 "${parts[@]}" remix "$joined" \
    fade l 0.004 3 3 trim 0 "${len}s" fade t 0 "${len}s" 0.03 gain -n "$level"
}

# A warm pad: detuned sines fading in and out over the whole length.
pad() {
  local file=$1 len=$2 level=${4:--18} parts=() mix=() i=1 note n
  IFS=, read -ra notes <<<"$3"
  for note in "${notes[@]}"; do
    n=$(semi "$note")
    parts+=(sine "%$n" sine "%$(calc "$n + 0.08")")
    mix+=("${i}v0.5" "$((i + 1))v0.5")
    i=$((i + 2))
  done
  local joined
  joined=$(IFS=,; echo "${mix[*]}")
  gen "$file" synth "${len}s" "${parts[@]}" remix "$joined" \
    fade h 0.25 "${len}s" 0.4 gain -n "$level"
}

# A bass: sawtooth and sine an octave down, low-passed, short release.
bass() {
  local file=$1 len=$2 level=${4:--8} n
  n=$(semi "$3")
  gen "$file" synth 1.2 sawtooth "%$n" sine "%$n" remix 1v0.5,2v0.5 gain -3 lowpass 700 \
    fade l 0.004 1.2 1.2 trim 0 "${len}s" fade t 0 "${len}s" 0.015 gain "$level"
}

# Drums, one step each: k kick, h closed hat, o open hat, c clap, combined like "k+h".
drum_hit() {
  local file=$1 len=$2 hit=$3
  # shellcheck disable=SC2046
  case $hit in
    k) gen "$file" synth 0.6 sine 150/42 fade l 0.001 0.6 0.6 trim 0 "${len}s" \
         fade t 0 "${len}s" 0.01 gain -3 ;;
    h) gen "$file" synth 5292s noise gain -6 highpass 7500 fade l 0.001 5292s 5292s \
         $(fit 5292 "$len") gain -15 ;;
    o) gen "$file" synth 0.4 noise gain -6 highpass 6500 fade l 0.001 0.4 0.4 \
         trim 0 "${len}s" fade t 0 "${len}s" 0.01 gain -17 ;;
    c) gen "$file" synth 13230s noise gain -6 bandpass 1400 1.2q fade l 0.001 13230s 13230s \
         $(fit 13230 "$len") fade t 0 "${len}s" 0.01 gain -1 ;;
    *) echo "make-sounds: bad drum $hit" >&2; exit 1 ;;
  esac
}

drums() {
  local file=$1 len=$2 hits=() parts=() hit
  IFS=+ read -ra hits <<<"$3"
  if [ ${#hits[@]} -eq 1 ]; then
    drum_hit "$file" "$len" "${hits[0]}"
    return
  fi
  for hit in "${hits[@]}"; do
    drum_hit "$file.$hit.wav" "$len" "$hit"
    parts+=(-v 1 "$file.$hit.wav")
  done
  sx -m "${parts[@]}" "$file"
}

# ---- Sequencing. A track is a list of "notes:steps" tokens rendered by one instrument and
# ---- joined end to end; equal tokens are rendered once.

# track <instrument> <out> <samples per step> <level dB> <tokens...>
track() {
  local instrument=$1 file=$2 step=$3 level=$4 token notes samples key
  shift 4
  local pieces=() total=0
  for token in "$@"; do
    notes=${token%:*}
    samples=$((step * ${token##*:}))
    total=$((total + samples))
    key="$work/$instrument.${notes//[,+#]/_}.$samples.$level.wav"
    if [ ! -f "$key" ]; then
      if [ "$notes" = "-" ]; then
        silence "$key" "$samples"
      else
        "$instrument" "$key" "$samples" "$notes" "$level"
      fi
    fi
    pieces+=("$key")
  done
  sx "${pieces[@]}" "$file"
  if [ "$(soxi -s "$file")" -ne "$total" ]; then
    echo "make-sounds: $file has the wrong length" >&2
    exit 1
  fi
}

# loop_mix <out.ogg> <loop samples> <track files with "level:pan" before each...>
# Mixes the tracks into stereo, plays the loop twice through a light reverb and keeps the
# second pass, so that the reverb tail wraps around and the loop joins without a seam.
loop_mix() {
  local target=$1 loop=$2 inputs=()
  shift 2
  while [ $# -gt 0 ]; do
    local level=${1%:*} panning=${1#*:} file=$2
    local left right
    left=$(calc "$level * (1 - $panning) / 2")
    right=$(calc "$level * (1 + $panning) / 2")
    sx "$file" "$file.st.wav" remix "1v$left" "1v$right"
    inputs+=(-v 1 "$file.st.wav")
    shift 2
  done
  sx -m "${inputs[@]}" "$work/mix.wav"
  sx "$work/mix.wav" "$work/mix.wav" "$work/twice.wav"
  sx "$work/twice.wav" -b 16 "$work/wet.wav" reverb 25 50 60 100 8 trim "${loop}s" "${loop}s" \
    gain -n -1.5
  oggenc -Q -q 2 -s 1 -o "$target" "$work/wet.wav"
}

# ---- coba_loop: the play screen. 112.5 bpm, 8 bars of A minor-F-C-G, plucked 16th
# ---- arpeggios over bass eighths, a pad and a light beat.
step=5880 # a 16th at 112.5 bpm
chords=("A3,C4,E4" "F3,A3,C4" "C4,E4,G4" "G3,B3,D4")
roots=(A2 F2 C2 G2)
arps=("A4 C5 E5 A5 E5 C5 A4 C5 E5 A5 C6 A5 E5 C5 E5 C5"
      "F4 A4 C5 F5 C5 A4 F4 A4 C5 F5 A5 F5 C5 A4 C5 A4"
      "C5 E5 G5 C6 G5 E5 C5 E5 G5 C6 E6 C6 G5 E5 G5 E5"
      "G4 B4 D5 G5 D5 B4 G4 B4 D5 G5 B5 G5 D5 B4 D5 B4")
arp_tokens=() bass_tokens=() pad_tokens=() beat_tokens=()
for _ in 1 2; do
  for i in 0 1 2 3; do
    for note in ${arps[$i]}; do arp_tokens+=("$note:1"); done
    for _ in 1 2 3 4; do bass_tokens+=("${roots[$i]}:2" "${roots[$i]}:1" "-:1"); done
    pad_tokens+=("${chords[$i]}:16")
    for _ in 1 2; do beat_tokens+=("k:2" "h:2" "c:2" "h:2"); done
  done
done
track pluck "$work/coba_arp.wav" $step -9 "${arp_tokens[@]}"
track bass "$work/coba_bass.wav" $step -8 "${bass_tokens[@]}"
track pad "$work/coba_pad.wav" $step -16 "${pad_tokens[@]}"
track drums "$work/coba_beat.wav" $step 0 "${beat_tokens[@]}"
loop_mix "$out/music/coba_loop.ogg" $((step * 16 * 8)) \
  0.9:0.25 "$work/coba_arp.wav" 1.0:0 "$work/coba_bass.wav" \
  0.9:-0.2 "$work/coba_pad.wav" 0.7:0 "$work/coba_beat.wav"

# ---- House_brenvia: menus and results. 125 bpm house: four-to-the-floor kick, offbeat
# ---- open hats, claps on 2 and 4, syncopated chord stabs over Dm7-G7-Cmaj7-Am7.
step=5292 # a 16th at 125 bpm
stabs=("D4,F4,A4,C5" "D4,F4,G4,B4" "E4,G4,B4,C5" "E4,G4,A4,C5")
roots=(D2 G2 C2 A2)
stab_tokens=() bass_tokens=() beat_tokens=() lead_tokens=()
for i in 0 1 2 3; do
  for _ in 1 2; do
    stab_tokens+=("-:2" "${stabs[$i]}:3" "-:3" "${stabs[$i]}:2" "-:1" "${stabs[$i]}:3" "-:2")
    for _ in 1 2 3 4; do bass_tokens+=("-:2" "${roots[$i]}:2"); done
    beat_tokens+=("k:2" "o:2" "k+c:2" "o:2" "k:2" "o:2" "k+c:2" "o+h:2")
  done
done
lead=("A5:2 -:2 F5:2 -:2 A5:2 C6:2 -:4" "B5:2 -:2 G5:2 -:2 D6:4 -:4"
      "C6:2 -:2 G5:2 -:2 E5:2 G5:2 -:4" "A5:4 -:2 E5:2 C6:4 -:4")
for phrase in "${lead[@]}"; do
  read -ra notes <<<"$phrase"
  lead_tokens+=("-:16" "${notes[@]}")
done
track keys "$work/house_stabs.wav" $step -10 "${stab_tokens[@]}"
track bass "$work/house_bass.wav" $step -7 "${bass_tokens[@]}"
track drums "$work/house_beat.wav" $step 0 "${beat_tokens[@]}"
track pluck "$work/house_lead.wav" $step -12 "${lead_tokens[@]}"
loop_mix "$out/music/House_brenvia.ogg" $((step * 16 * 8)) \
  0.9:-0.2 "$work/house_stabs.wav" 1.0:0 "$work/house_bass.wav" \
  0.8:0 "$work/house_beat.wav" 0.8:0.3 "$work/house_lead.wav"

# ---- Effects: mono MP3s.
mp3() {
  sx "$1" -b 16 "$1.16.wav"
  lame --quiet --noreplaygain -m m -b 64 "$1.16.wav" "$2"
}

# A bell: harmonic partials with their own decays.
bell() {
  local file=$1 seconds=$2 note=$3 n ring
  n=$(semi "$note")
  ring=$(calc "$seconds * 2 + 0.2")
  gen "$file" synth "$ring" sine "%$n" sine "%$((n + 12))" sine "%$((n + 19))" \
    remix 1v0.6,2v0.3,3v0.1 fade l 0.002 "$ring" "$ring" trim 0 "$seconds" \
    fade t 0 "$seconds" 0.03
}

# The player's right answer: a bright rising bell arpeggio.
sequence=()
for note in G5:0.07 C6:0.07 E6:0.07 G6:0.6; do
  bell "$work/right_${note%:*}.wav" "${note#*:}" "${note%:*}"
  sequence+=("$work/right_${note%:*}.wav")
done
sx "${sequence[@]}" "$work/right.wav" reverb 20 50 40 gain -n -3
mp3 "$work/right.wav" "$out/sfx/Jawaban_benar.mp3"

# The opponent's right answer: the same idea an octave lower, two notes, quieter and darker.
bell "$work/oright_1.wav" 0.08 C5
bell "$work/oright_2.wav" 0.45 G5
sx "$work/oright_1.wav" "$work/oright_2.wav" "$work/oright.wav" lowpass 3000 reverb 20 gain -n -11
mp3 "$work/oright.wav" "$out/sfx/Jawaban_benar_lawan.mp3"

# A buzzer: two detuned squares, low-passed, falling a third.
buzz() {
  local file=$1 seconds=$2 note=$3 n
  n=$(semi "$note")
  gen "$file" synth "$seconds" square "%$n" square "%$(calc "$n + 0.15")" \
    remix 1v0.5,2v0.5 gain -8 lowpass 1200 fade t 0.005 "$seconds" 0.06
}
buzz "$work/wrong_1.wav" 0.16 E3
silence "$work/gap.wav" 2646
buzz "$work/wrong_2.wav" 0.34 C3
sx "$work/wrong_1.wav" "$work/gap.wav" "$work/wrong_2.wav" "$work/wrong.wav" gain -n -9
mp3 "$work/wrong.wav" "$out/sfx/Jawaban_salah.mp3"

# The opponent's wrong answer: a soft low thud of two triangle notes.
gen "$work/owrong_1.wav" synth 0.12 triangle %-26 fade t 0.004 0.12 0.05
gen "$work/owrong_2.wav" synth 0.26 triangle %-30 fade t 0.004 0.26 0.12
sx "$work/owrong_1.wav" "$work/owrong_2.wav" "$work/owrong.wav" lowpass 900 gain -n -16
mp3 "$work/owrong.wav" "$out/sfx/Jawaban_salah_lawan.mp3"

# The last five seconds: a woodblock tick-tock every half second, fading away.
gen "$work/tick.wav" synth 0.09 sine 1850 sine 3700 remix 1v0.8,2v0.2 \
  fade l 0.0005 0.09 0.09 pad 0 0.41
gen "$work/tock.wav" synth 0.09 sine 1320 sine 2640 remix 1v0.8,2v0.2 \
  fade l 0.0005 0.09 0.09 pad 0 0.41
ticks=()
for _ in 1 2 3 4 5; do ticks+=("$work/tick.wav" "$work/tock.wav"); done
sx "${ticks[@]}" "$work/ticks.wav" gain -n -4 fade t 0 5 1.5
mp3 "$work/ticks.wav" "$out/sfx/Detik_fade.mp3"

# The win jingle: a rising fanfare into a held major chord with a bell on top.
fanfare=()
for note in C5:0.12 E5:0.12 G5:0.12 C6:0.24; do
  keys "$work/win_${note%:*}.wav" "$(calc "int(${note#*:} * $rate)")" "${note%:*}" -6
  fanfare+=("$work/win_${note%:*}.wav")
done
keys "$work/win_chord.wav" $((rate * 3 / 2)) "C4,E4,G4,C5,E5" -6
bell "$work/win_bell.wav" 1.5 G6
sx -m -v 1 "$work/win_chord.wav" -v 0.5 "$work/win_bell.wav" "$work/win_end.wav"
sx "${fanfare[@]}" "$work/win_end.wav" "$work/win.wav" reverb 30 50 70 gain -n -3
mp3 "$work/win.wav" "$out/sfx/Menang2_01.mp3"
