// Fokulator's extension as GNOME Shell 43 and 44 load it: a script that the
// `imports` loader runs, whose init() returns an object with enable() and
// disable().
/* exported init */
'use strict';

const { Gio, GLib } = imports.gi;

// @SERVICE@

function init() {
    return new FocusedWindowService();
}
