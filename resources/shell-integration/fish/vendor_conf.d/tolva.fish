# The daemon put the integration folders in front of XDG_DATA_DIRS so that fish finds
# them; take them out again so that programs started from this shell do not see them.
for var in TOLVA_SHELL_INTEGRATION_XDG_DIR GHOSTTY_SHELL_INTEGRATION_XDG_DIR
    if set -q $var
        set -l dirs (string split : -- $XDG_DATA_DIRS)
        if set -l index (contains -i -- $$var $dirs)
            set -e dirs[$index]
        end
        set -gx XDG_DATA_DIRS (string join : -- $dirs)
        set -e $var
    end
end
