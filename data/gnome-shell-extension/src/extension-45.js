// Fokulator's extension as GNOME Shell 45 and later load it: an ES module
// whose default export is the extension class.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

// @SERVICE@

export default class FokulatorExtension extends Extension {
    enable() {
        this._service = new FocusedWindowService();
        this._service.enable();
    }

    disable() {
        this._service.disable();
        this._service = null;
    }
}
