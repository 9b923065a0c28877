# Tolva's bash integration: the terminal engine's script does the work.
builtin source "$GHOSTTY_RESOURCES_DIR/shell-integration/bash/ghostty.bash"
