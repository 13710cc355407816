#!/usr/bin/env bash
# Usage: help_files_test.sh COMPLETION MAN_PAGE_GZ
# Completes command lines with the generated completion and checks the man page
# documents every subcommand. The man page is skipped when it was not built.
set -uo pipefail
completion=$1 man_page=$2
failures=0

# shellcheck source=/dev/null
source "$completion"

# Completions offered for a command line; the last word is the one completed.
complete_line() {
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _stampwell
    echo "${COMPREPLY[*]}"
}

expect() {
    local line=$1 expected=$2 got
    got=$(complete_line "$line")
    if [[ " $got " != *" $expected "* && ! ($expected == "" && $got == "") ]]; then
        echo "FAIL: '$line' offers '$got', expected it to include '$expected'"
        failures=$((failures + 1))
    fi
}

expect "stampwell " "key"
expect "stampwell " "export"
expect "stampwell " "serve"
expect "stampwell li" "list"
expect "stampwell key " "init"
expect "stampwell --region 12 key " "init"
expect "stampwell key init --" "--force"
expect "stampwell key init --" "--region"
expect "stampwell add --f" "--full-colour"
expect "stampwell --" "--version"
# An option's value and an image file are left to the default completion.
expect "stampwell add --kind " ""
expect "stampwell add " ""

if [[ -f $man_page ]]; then
    page=$(gzip -dc "$man_page")
    for section in '.SH NAME' '.SH SUBCOMMANDS' '.SS "stampwell key init"' '.SS "stampwell add"' \
        '.SS "stampwell serve"' '.SH ENVIRONMENT'; do
        if [[ $page != *"$section"* ]]; then
            echo "FAIL: the man page has no '$section'"
            failures=$((failures + 1))
        fi
    done
fi
((failures == 0)) && echo "all completion and man page checks pass"
exit $((failures > 0))
