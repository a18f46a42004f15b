// The map pages' slide show: a project's photos one at a time, over everything else on the page.
// Photos come in two ways: links marked rel="lyteshow[group]" inside a marker's balloon, and the
// records the program hands over through userResetImage / userAppendImage / userStart.
(function () {
    'use strict';

    const ADVANCE_MS = 4000;
    const LINKS = 'a[rel^="lyteshow"]';

    // The program's captions arrive HTML-escaped. A textarea decodes the entities without ever
    // creating elements, and the result is shown as plain text.
    function decodeEntities(text) {
        const area = document.createElement('textarea');
        area.innerHTML = text == null ? '' : String(text);
        return area.value;
    }

    // A plain file path is made a file URL here, since a '#', '?' or '%' in a folder or file name
    // would otherwise cut or garble the address.
    function toUrl(address) {
        const text = address == null ? '' : String(address);
        if (!text.startsWith('/') || text.startsWith('//')) return text;
        return 'file://' + text.split('/').map(encodeURIComponent).join('/');
    }

    function element(tag, className, parent) {
        const node = document.createElement(tag);
        node.className = className;
        parent.appendChild(node);
        return node;
    }

    class LyteBox {
        constructor() {
            this.appended = [];
            this.photos = [];
            this.index = 0;
            this.playing = false;
            this.timer = 0;
            this.serial = 0; // tells a picture still loading that a newer one was asked for
            this.preloaded = null;
            this.view = null;
            this.boundLinks = new WeakSet();
            this.onKey = (event) => this.handleKey(event);
            this.onResize = () => this.fit();
        }

        updateLyteboxItems() {
            for (const link of document.querySelectorAll(LINKS)) {
                if (this.boundLinks.has(link)) continue;
                this.boundLinks.add(link);
                // On the link itself: the map keeps clicks inside a balloon from reaching the document.
                link.addEventListener('click', (event) => {
                    event.preventDefault();
                    this.openGroup(link);
                });
            }
        }

        userResetImage() {
            this.appended = [];
        }

        userAppendImage(photos) {
            for (const photo of [].concat(photos || [])) {
                if (!photo) continue;
                this.appended.push({
                    link: toUrl(photo.link),
                    thumb: toUrl(photo.thumb),
                    caption: decodeEntities(photo.title),
                });
            }
        }

        userStart() {
            this.photos = this.appended.slice();
            this.open(0);
        }

        // The group is gathered at click time, so links a balloon added since the last update count too.
        openGroup(clicked) {
            const rel = clicked.getAttribute('rel');
            const links = Array.from(document.querySelectorAll(LINKS)).filter((a) => a.getAttribute('rel') === rel);
            this.photos = links.map((a) => {
                const img = a.querySelector('img');
                return {
                    link: a.href,
                    thumb: img ? img.src : '',
                    caption: a.getAttribute('title') || (img ? img.alt : ''),
                };
            });
            this.open(links.indexOf(clicked));
        }

        open(start) {
            if (!this.photos.length) return;
            if (!this.view) this.view = this.build();
            if (this.view.overlay.hidden) {
                this.view.overlay.hidden = false;
                // Capturing, so that the map never also pans or zooms on the same key.
                window.addEventListener('keydown', this.onKey, true);
                window.addEventListener('resize', this.onResize);
            }
            this.show(Math.max(0, start));
        }

        close() {
            if (!this.view || this.view.overlay.hidden) return;
            this.setPlaying(false);
            this.serial++;
            this.view.overlay.hidden = true;
            this.view.stage.replaceChildren();
            window.removeEventListener('keydown', this.onKey, true);
            window.removeEventListener('resize', this.onResize);
        }

        build() {
            const overlay = element('div', 'lb-overlay', document.body);
            overlay.hidden = true;
            overlay.setAttribute('role', 'dialog');
            overlay.setAttribute('aria-label', 'Slide show');
            const stage = element('div', 'lb-stage', overlay);
            const bar = element('div', 'lb-bar', overlay);
            const button = (parent, className, label, glyph, action) => {
                const b = element('button', 'lb-button ' + className, parent);
                b.type = 'button';
                b.title = label;
                b.textContent = glyph;
                // Keeps the focus where it was, so that Space stays the show's key, not the button's.
                b.addEventListener('mousedown', (event) => event.preventDefault());
                b.addEventListener('click', action);
                return b;
            };
            const play = button(bar, 'lb-play', 'Play (Space)', '', () => this.setPlaying(!this.playing));
            const caption = element('span', 'lb-caption', bar);
            const count = element('span', 'lb-count', bar);
            button(overlay, 'lb-prev', 'Previous (Left arrow)', '\u2039', () => this.step(-1));
            button(overlay, 'lb-next', 'Next (Right arrow)', '\u203A', () => this.step(1));
            button(overlay, 'lb-close', 'Close (Escape)', '\u00D7', () => this.close());
            overlay.addEventListener('click', (event) => {
                if (event.target === overlay || event.target === stage) this.close();
            });
            return { overlay, stage, caption, count, play };
        }

        handleKey(event) {
            const actions = {
                Escape: () => this.close(),
                ArrowLeft: () => this.step(-1),
                ArrowRight: () => this.step(1),
                ' ': () => this.setPlaying(!this.playing),
            };
            const action = actions[event.key];
            if (!action) return;
            event.preventDefault();
            event.stopPropagation();
            if (!event.repeat) action();
        }

        step(delta) {
            const total = this.photos.length;
            this.show((this.index + delta + total) % total);
        }

        show(index) {
            const photo = this.photos[index];
            const { stage, caption, count } = this.view;
            this.index = index;
            clearTimeout(this.timer);
            caption.textContent = photo.caption;
            caption.title = photo.caption; // a long caption is cut short on the bar
            count.textContent = index + 1 + ' / ' + this.photos.length;
            stage.replaceChildren();
            stage.classList.add('lb-loading');
            const serial = ++this.serial;
            // A photo file may have vanished since the project was saved: its thumbnail, then a
            // plain frame, stand in for it.
            const sources = [photo.link, photo.thumb].filter(Boolean);
            const attempt = () => {
                if (serial !== this.serial) return;
                if (!sources.length) {
                    this.present(this.frame(photo.caption), serial);
                    return;
                }
                const picture = new Image();
                picture.className = 'lb-photo';
                picture.alt = photo.caption;
                picture.onload = () => this.present(picture, serial);
                picture.onerror = attempt;
                picture.src = sources.shift();
            };
            attempt();
        }

        frame(caption) {
            const frame = document.createElement('div');
            frame.className = 'lb-frame';
            element('span', 'lb-frame-note', frame).textContent = 'Photo not available';
            element('span', 'lb-frame-caption', frame).textContent = caption;
            return frame;
        }

        present(node, serial) {
            if (serial !== this.serial) return;
            const { stage } = this.view;
            stage.classList.remove('lb-loading');
            stage.replaceChildren(node);
            this.fit();
            if (this.photos.length > 1) {
                this.preloaded = new Image();
                this.preloaded.src = this.photos[(this.index + 1) % this.photos.length].link;
            }
            if (this.playing) this.schedule();
        }

        // Scales the photo to the room left by the buttons and the caption, up or down, keeping its shape.
        fit() {
            const picture = this.view && this.view.stage.querySelector('.lb-photo');
            if (!picture || !picture.naturalWidth) return;
            const room = this.view.stage.getBoundingClientRect();
            const scale = Math.min(room.width / picture.naturalWidth, room.height / picture.naturalHeight);
            picture.style.width = Math.floor(picture.naturalWidth * scale) + 'px';
            picture.style.height = Math.floor(picture.naturalHeight * scale) + 'px';
        }

        setPlaying(playing) {
            this.playing = playing;
            clearTimeout(this.timer);
            if (!this.view) return;
            this.view.play.classList.toggle('lb-playing', playing);
            this.view.play.title = playing ? 'Pause (Space)' : 'Play (Space)';
            if (playing && !this.view.stage.classList.contains('lb-loading')) this.schedule();
        }

        schedule() {
            clearTimeout(this.timer);
            if (this.photos.length > 1) this.timer = setTimeout(() => this.step(1), ADVANCE_MS);
        }
    }

    window.LyteBox = LyteBox;
})();
