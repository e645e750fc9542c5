// The plot canvas library needs at least one source while it has no canvas yet.
