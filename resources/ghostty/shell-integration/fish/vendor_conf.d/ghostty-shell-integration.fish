# Reports the working directory (OSC 7) and marks the prompt and each command (OSC 133).
status is-interactive; or exit 0
set -q __tolva_integrated; and exit 0
set -g __tolva_integrated 1

function __tolva_prompt --on-event fish_prompt
    set -l last $status
    if set -q __tolva_ran
        printf '\e]133;D;%s\a' $last
        set -e __tolva_ran
    end
    # Every byte outside a file URL's unreserved set is percent-encoded, so that no folder
    # name can end the report early and run the rest as escape sequences.
    set -l url_path (string escape --style=url -- $PWD)
    printf '\e]7;file://%s%s\a\e]133;A\a' (prompt_hostname) $url_path
end

function __tolva_preexec --on-event fish_preexec
    set -g __tolva_ran 1
    printf '\e]133;C\a'
end
