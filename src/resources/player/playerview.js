// The player view's own script. It runs in an isolated world of its own on the program's own
// player page (a local file) only, so the page's markup and scripts, which come from the
// network, cannot see or change anything of it: its objects live in this closure, the page's
// globals are not ours, and playlists and segments are read by the program over a web channel
// that only this world has. It turns what today's engine cannot play into what it can: the
// Windows Media Player object of a radio page becomes an HTML5 <audio>, playlists (PLS, M3U)
// are opened and their first entry that plays is played, and HLS streams play through hls.js
// where the engine has no HLS of its own.
//
// The program calls this function with the web channel's client class; hls.js comes into this
// world from the program when a page first needs it.
(function (QWebChannel) {
    'use strict';
    if (location.protocol !== 'file:')
        return;

    // A stream's list may name the Referer its server wants; the program sets it, whole, on the
    // requests to that stream's host alone. The engine sends no more of a referrer than the
    // page's policy allows (another site's origin only), so the page allows it whole: the page
    // itself is a local file, whose own address the engine never sends as a referrer. In place
    // before the media elements fetch (their loading starts from a task of its own).
    (function allowWholeReferer() {
        const place = () => {
            if (!document.head)
                return false;
            const policy = document.createElement('meta');
            policy.name = 'referrer';
            policy.content = 'unsafe-url';
            document.head.prepend(policy);
            return true;
        };
        if (place())
            return;
        const watch = new MutationObserver(() => {
            if (place())
                watch.disconnect();
        });
        watch.observe(document, {childList: true, subtree: true});
    })();

    const HLS_TYPES = ['application/vnd.apple.mpegurl', 'application/x-mpegurl'];
    const WMP_TYPES = ['application/x-ms-wmp', 'application/x-mplayer2'];
    const MAX_PLAYLIST_DEPTH = 3;
    const SNIFF_BYTES = 64 * 1024;
    const START_TIMEOUT_MS = 15000;
    const CHANNEL_TRIES = 1500; // 15 s

    function absolute(url, base) {
        try {
            const u = new URL(String(url).trim(), base || location.href);
            return (u.protocol === 'http:' || u.protocol === 'https:') ? u.href : null;
        } catch (e) {
            return null;
        }
    }
    function pathOf(url) {
        try {
            return new URL(url).pathname.toLowerCase();
        } catch (e) {
            return '';
        }
    }
    function bareType(type) {
        return String(type || '').toLowerCase().split(';')[0].trim();
    }
    function looksHls(url, type) {
        return HLS_TYPES.includes(bareType(type)) || pathOf(url).endsWith('.m3u8');
    }
    function looksPlaylist(url) {
        const path = pathOf(url);
        return path.endsWith('.pls') || path.endsWith('.m3u');
    }
    function isHlsText(text) {
        return /^\s*#EXTM3U/.test(text) && /#EXT-X-(TARGETDURATION|STREAM-INF|MEDIA-SEQUENCE)/.test(text);
    }

    // What the engine or the program puts into this world at a moment of its own choosing: get()
    // is asked every 10 ms until it gives something, for at most 15 s (then null).
    function lookFor(get) {
        return new Promise(resolve => {
            let tries = 0;
            const look = () => {
                const found = get();
                if (found || ++tries > CHANNEL_TRIES)
                    resolve(found || null);
                else
                    setTimeout(look, 10);
            };
            look();
        });
    }

    // The program's reader, once the web channel is up; opened when first needed, so that a
    // page that reads nothing (a direct stream) does not wait on it.
    let channel = null;
    function channelReady() {
        if (!channel)
            channel = lookFor(() => typeof qt !== 'undefined' && qt.webChannelTransport).then(transport => {
                if (!transport)
                    throw new Error('no channel to the program');
                return new Promise(resolve => new QWebChannel(transport, opened => {
                    const reader = opened.objects.mediaReader;
                    reader.changed.connect(number => {
                        const read = reads.get(number);
                        if (read)
                            pull(reader, number, read);
                    });
                    relay = opened.objects.streamRelay;
                    relay.titleChanged.connect(showOnAir);
                    playback = opened.objects.playback;
                    libraries = opened.objects.libraries;
                    playback.command.connect(obey);
                    resolve(reader);
                }));
            });
        return channel;
    }
    const reads = new Map();
    let relay = null;
    let playback = null;
    let libraries = null;

    // The desktop's media controls, through the program: what the page's media does is told,
    // and what the controls ask is done to the first media element of the page.
    const watched = new WeakSet();
    function watchMedia(media) {
        if (watched.has(media))
            return;
        watched.add(media);
        const tell = status => channelReady().then(() => playback.report(status), () => {});
        media.addEventListener('playing', () => tell('Playing'));
        media.addEventListener('pause', () => tell(media.ended ? 'Stopped' : 'Paused'));
        media.addEventListener('ended', () => tell('Stopped'));
        media.addEventListener('error', () => tell('Stopped'));
    }
    function obey(what) {
        const media = document.querySelector('audio, video');
        if (!media)
            return;
        if (what === 'play' || (what === 'playpause' && media.paused))
            media.play().catch(() => {});
        else if (what === 'pause' || what === 'playpause' || what === 'stop')
            media.pause();
    }

    // What a station says is on air, as a line of its own under the station's name.
    const onAirLines = new WeakMap(); // media element → the line
    function showOnAirFor(audio, title) {
        let line = onAirLines.get(audio);
        if (!line) {
            line = document.createElement('div');
            const name = audio.parentElement && audio.parentElement.querySelector('strong');
            (name || audio).after(line);
            onAirLines.set(audio, line);
        }
        line.textContent = title ? 'Сейчас в эфире: ' + title : '';
        line.hidden = !title;
        if (playback)
            playback.setOnAir(title || '');
    }
    // The relay's word for the station it relays at address.
    function showOnAir(address, title) {
        const audio = [...document.querySelectorAll('audio')].find(media => media.src === address);
        if (audio)
            showOnAirFor(audio, title);
    }

    // The title an ID3 tag of an HLS station's segment carries (TIT2, after TPE1 when it names
    // the artist too); null when it carries none.
    function id3Title(bytes) {
        if (!(bytes instanceof Uint8Array) || bytes.length < 10 || bytes[0] !== 0x49 || bytes[1] !== 0x44 ||
            bytes[2] !== 0x33)
            return null;
        const syncsafe = at => ((bytes[at] & 0x7f) << 21) | ((bytes[at + 1] & 0x7f) << 14) |
                               ((bytes[at + 2] & 0x7f) << 7) | (bytes[at + 3] & 0x7f);
        const version = bytes[3];
        const end = Math.min(bytes.length, 10 + syncsafe(6));
        const texts = {};
        for (let at = 10; at + 10 <= end;) {
            const id = String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
            if (!/^[A-Z0-9]{4}$/.test(id))
                break;
            const size = version >= 4 ? syncsafe(at + 4)
                                      : ((bytes[at + 4] << 24) | (bytes[at + 5] << 16) | (bytes[at + 6] << 8) |
                                         bytes[at + 7]) >>> 0;
            const body = bytes.subarray(at + 10, Math.min(end, at + 10 + size));
            if ((id === 'TIT2' || id === 'TPE1') && body.length > 1) {
                const encoding = ['latin1', 'utf-16', 'utf-16be', 'utf-8'][body[0]] || 'utf-8';
                texts[id] = new TextDecoder(encoding).decode(body.subarray(1)).replace(/\0+$/, '')
                    .replace(/[\u0000-\u001f\u007f]/g, '').trim();
            }
            at += 10 + size;
        }
        if (!texts.TIT2)
            return null;
        return texts.TPE1 && !texts.TIT2.includes(texts.TPE1) ? texts.TPE1 + ' - ' + texts.TIT2 : texts.TIT2;
    }

    // A station's logo, when the program knows one, left of its name.
    function showLogo(audio) {
        const announced = globalThis.__kveltoRelay;
        const logo = announced && absolute(announced.logo || '');
        const name = audio.parentElement && audio.parentElement.querySelector('strong');
        if (!logo || !name)
            return;
        const image = document.createElement('img');
        image.src = logo;
        image.alt = '';
        image.width = 48;
        image.height = 48;
        image.style.verticalAlign = 'middle';
        image.style.marginRight = '8px';
        name.before(image);
    }

    // The titles on air of a relayed stream that plays (one may have come already). The channel
    // comes up only now: setting it up while the engine starts its media would delay the sound.
    function listenForTitles(address) {
        const announced = globalThis.__kveltoRelay;
        if (!announced || announced.relay !== address)
            return;
        channelReady().then(() => relay.titleOf(address, title => {
            if (title)
                showOnAir(address, title);
        }), () => {});
    }

    // The address the engine is to play a station's direct stream from: the program's relay,
    // which reads the station itself (its title on air, old servers, drops); the station's own
    // address when the relay is not there.
    function relayed(url) {
        const announced = globalThis.__kveltoRelay;
        if (announced && absolute(announced.station) === url)
            return Promise.resolve(announced.relay);
        return channelReady().then(() => new Promise(resolve => {
            relay.relayAddress(url, address => resolve(address || url));
        }), () => url);
    }

    function fromBase64(text) {
        const binary = atob(text);
        const bytes = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; ++i)
            bytes[i] = binary.charCodeAt(i);
        return bytes;
    }
    function joined(pieces, size) {
        if (pieces.length === 1)
            return pieces[0];
        const whole = new Uint8Array(size);
        let at = 0;
        for (const piece of pieces) {
            whole.set(piece, at);
            at += piece.length;
        }
        return whole;
    }

    // Takes what a read has gathered; one take at a time, another one after it when asked.
    function pull(reader, number, read) {
        if (read.taking) {
            read.again = true;
            return;
        }
        read.taking = true;
        reader.take(number, out => {
            read.taking = false;
            if (reads.get(number) !== read)
                return;
            if (out.data) {
                const bytes = fromBase64(out.data);
                read.pieces.push(bytes);
                read.size += bytes.length;
                if (read.onPiece)
                    read.onPiece(read.size);
            }
            if (out.error || (!out.done && out.error === undefined)) {
                reads.delete(number);
                const error = new Error(out.error || 'read failed');
                error.status = out.status || 0;
                read.reject(error);
            } else if (out.done) {
                reads.delete(number);
                read.resolve({bytes: joined(read.pieces, read.size), url: out.url, status: out.status});
            } else if (read.again) {
                read.again = false;
                pull(reader, number, read);
            }
        });
    }

    // Reads an address through the program: {promise of {bytes, url, status}, cancel()}.
    // onPiece, when given, hears the size gathered so far as each piece comes.
    function readThrough(url, options, onPiece) {
        let number = 0;
        let cancelled = false;
        let fail = null;
        const promise = channelReady().then(reader => new Promise((resolve, reject) => {
            fail = reject;
            if (cancelled) {
                reject(new Error('cancelled'));
                return;
            }
            reader.open(url, options, opened => {
                number = opened;
                if (cancelled) {
                    reader.cancel(number);
                    return;
                }
                const read = {pieces: [], size: 0, resolve, reject, taking: false, again: false, onPiece};
                reads.set(number, read);
                pull(reader, number, read); // an end may have come before the number
            });
        }));
        const cancel = () => {
            cancelled = true;
            if (number) {
                reads.delete(number);
                channelReady().then(reader => reader.cancel(number));
            }
            if (fail)
                fail(new Error('cancelled'));
        };
        return {promise, cancel};
    }

    // The first bytes of an address as text; enough to tell a playlist from a stream.
    function readStart(url) {
        const current = readThrough(url, {wanted: SNIFF_BYTES});
        const timer = setTimeout(current.cancel, START_TIMEOUT_MS);
        return current.promise.then(answer => {
            clearTimeout(timer);
            return new TextDecoder().decode(answer.bytes);
        }, error => {
            clearTimeout(timer);
            throw error;
        });
    }

    function newStats() {
        return {aborted: false, loaded: 0, retry: 0, total: 0, chunkCount: 0, bwEstimate: 0,
                loading: {start: 0, first: 0, end: 0}, parsing: {start: 0, end: 0},
                buffering: {start: 0, first: 0, end: 0}};
    }

    // hls.js's loader for playlists, keys and segments: everything is read through the program.
    class ChannelLoader {
        constructor(config) {
            this.config = config;
            this.context = null;
            this.callbacks = null;
            this.stats = newStats();
            this.current = null;
            this.timer = 0;
        }
        load(context, config, callbacks) {
            this.stop();
            this.context = context;
            this.callbacks = callbacks;
            const stats = this.stats; // hls.js keeps this very object (a fragment's stats)
            stats.loading.start = performance.now();
            const binary = context.responseType === 'arraybuffer';
            const options = {text: !binary, key: Boolean(context.keyInfo)};
            if (context.rangeEnd) {
                options.from = context.rangeStart || 0;
                options.to = context.rangeEnd - 1;
            } else if (context.rangeStart) {
                options.from = context.rangeStart;
            }
            // The first byte's time and the bytes so far: hls.js estimates the bandwidth from them.
            const current = readThrough(context.url, options, size => {
                if (!stats.loading.first)
                    stats.loading.first = performance.now();
                stats.loaded = size;
            });
            this.current = current;
            const policy = config && config.loadPolicy;
            const limit = policy ? policy.maxLoadTimeMs : config && config.timeout;
            if (limit && Number.isFinite(limit))
                this.timer = setTimeout(() => {
                    this.stop();
                    if (this.callbacks)
                        this.callbacks.onTimeout(stats, context, null);
                }, limit);
            current.promise.then(answer => {
                if (this.current !== current)
                    return;
                this.stop();
                const now = performance.now();
                stats.loading.first = stats.loading.first || now;
                stats.loading.end = now;
                stats.loaded = stats.total = answer.bytes.length;
                const data = binary ? answer.bytes.buffer : new TextDecoder().decode(answer.bytes);
                this.callbacks.onSuccess({url: answer.url || context.url, data, code: answer.status || 200},
                                         stats, context, null);
            }, error => {
                if (this.current !== current)
                    return;
                this.stop();
                this.callbacks.onError({code: error.status || 0, text: String(error.message)}, context, null, stats);
            });
        }
        stop() {
            clearTimeout(this.timer);
            if (this.current) {
                const current = this.current;
                this.current = null;
                current.cancel();
            }
        }
        abort() {
            this.stop();
            this.stats.aborted = true;
            if (this.callbacks && this.callbacks.onAbort)
                this.callbacks.onAbort(this.stats, this.context, null);
        }
        destroy() {
            this.stop();
            this.callbacks = null;
            this.context = null;
        }
        getCacheAge() {
            return null;
        }
        getResponseHeader() {
            return null;
        }
    }

    // The class of hls.js, or null when it does not come. The program evaluates its own copy in
    // this world when asked; the answer and the evaluation travel apart.
    let hlsClass = null;
    function hlsLibrary() {
        if (!hlsClass)
            hlsClass = channelReady().then(() => {
                libraries.load();
                return lookFor(() => globalThis.__kveltoHls);
            }, () => null);
        return hlsClass;
    }

    // Entries of a PLS (FileN= in the order of N) or an M3U (every line that is not a comment).
    function playlistEntries(text, base) {
        // Bytes of a stream the engine could not play are no list of addresses.
        if (/[\u0000-\u0008\u000E-\u001F\uFFFD]/.test(text))
            return [];
        const lines = text.replace(/^\uFEFF/, '').split(/\r\n|\r|\n/);
        const numbered = [];
        if (lines.some(line => /^\s*\[playlist\]\s*$/i.test(line))) {
            for (const line of lines) {
                const m = /^\s*File(\d+)\s*=\s*(.+?)\s*$/i.exec(line);
                if (m)
                    numbered.push([Number(m[1]), m[2]]);
            }
            numbered.sort((a, b) => a[0] - b[0]);
            return numbered.map(e => absolute(e[1], base)).filter(Boolean);
        }
        return lines.map(l => l.trim()).filter(l => l && !l.startsWith('#'))
            .map(l => absolute(l, base)).filter(Boolean);
    }

    // The hls.js player of each media element we drive, and the elements already looked at.
    const hlsOf = new WeakMap();
    const adapted = new WeakSet();

    function stopCurrent(media) {
        const hls = hlsOf.get(media);
        if (hls) {
            hls.destroy();
            hlsOf.delete(media);
        }
    }

    // Resolves true once the element can play, false on an error or when nothing comes.
    function started(media, hls, Hls) {
        return new Promise(resolve => {
            let timer = 0;
            const finish = ok => {
                clearTimeout(timer);
                media.removeEventListener('canplay', onPlayable);
                media.removeEventListener('error', onError);
                resolve(ok);
            };
            // Only the engine's own events count: the page may fire look-alikes.
            const onPlayable = event => {
                if (event.isTrusted)
                    finish(true);
            };
            const onError = event => {
                if (!event.isTrusted)
                    return;
                media.dataset.kveltoError = media.error ? 'media ' + media.error.code + ' ' + media.error.message : 'media';
                finish(false);
            };
            media.addEventListener('canplay', onPlayable);
            media.addEventListener('error', onError);
            if (hls)
                hls.on(Hls.Events.ERROR, (event, data) => {
                    if (data && data.fatal) {
                        media.dataset.kveltoError = String(data.details || data.type);
                        finish(false);
                    }
                });
            timer = setTimeout(() => {
                media.dataset.kveltoError = 'timeout';
                finish(false);
            }, START_TIMEOUT_MS);
        });
    }

    function begin(media) {
        const promise = media.play();
        if (promise)
            promise.catch(() => {});
    }

    async function playHls(media, url) {
        stopCurrent(media);
        if (media.canPlayType('application/vnd.apple.mpegurl')) {
            media.src = url;
            begin(media);
            return started(media, null);
        }
        const Hls = await hlsLibrary();
        if (!Hls || !Hls.isSupported())
            return false;
        media.removeAttribute('src');
        const hls = new Hls({enableWorker: true, lowLatencyMode: false, loader: ChannelLoader});
        hlsOf.set(media, hls);
        const ok = started(media, hls, Hls);
        hls.on(Hls.Events.MANIFEST_PARSED, () => begin(media));
        // A station's titles on air, carried in its segments' ID3 tags.
        if (media.tagName === 'AUDIO')
            hls.on(Hls.Events.FRAG_PARSING_METADATA, (event, data) => {
                for (const sample of (data && data.samples) || []) {
                    const title = id3Title(sample.data);
                    if (title !== null)
                        showOnAirFor(media, title);
                }
            });
        hls.loadSource(url);
        hls.attachMedia(media);
        const result = await ok;
        if (!result && hlsOf.get(media) === hls)
            stopCurrent(media);
        return result;
    }

    async function playFirst(media, urls, depth) {
        for (const url of urls)
            if (await playOne(media, url, depth))
                return true;
        return false;
    }

    // A station named by a playlist starts being read as the page begins to be parsed, not once
    // it is whole: the channel's first call and the read overlap the page's loading. The
    // station is announced by a script of its own that runs just after this one, before the
    // parser adds the page's first element.
    let earlyRead = null;
    let pageStarted = false;
    const firstElement = new MutationObserver(() => {
        firstElement.disconnect();
        const announced = globalThis.__kveltoRelay;
        const url = announced && absolute(announced.station);
        if (pageStarted || !url || !looksPlaylist(url))
            return;
        earlyRead = {url, text: readStart(url)};
        earlyRead.text.catch(() => {});
    });
    firstElement.observe(document, {childList: true, subtree: true});
    function readStartOnce(url) {
        const early = earlyRead;
        earlyRead = null;
        return early && early.url === url ? early.text : readStart(url);
    }

    async function playListAt(media, url, depth) {
        if (depth >= MAX_PLAYLIST_DEPTH)
            return false;
        let text;
        try {
            text = await readStartOnce(url);
        } catch (e) {
            return false;
        }
        if (isHlsText(text))
            return playHls(media, url);
        return playFirst(media, playlistEntries(text, url), depth + 1);
    }

    async function playOne(media, url, depth) {
        if (looksHls(url))
            return playHls(media, url);
        if (looksPlaylist(url))
            return playListAt(media, url, depth);
        stopCurrent(media);
        media.src = media.tagName === 'AUDIO' ? await relayed(url) : url;
        begin(media);
        if (await started(media, null)) {
            listenForTitles(media.src);
            return true;
        }
        // Not media the engine knows: perhaps a playlist or HLS behind a plain address.
        return playListAt(media, url, depth);
    }

    function play(media, url) {
        const target = absolute(url);
        if (target)
            playOne(media, target, 0).then(ok => {
                media.dataset.kveltoState = ok ? 'playing' : 'failed';
            });
    }

    function paramOf(object, name) {
        for (const param of object.querySelectorAll('param'))
            if ((param.getAttribute('name') || '').toLowerCase() === name)
                return param.getAttribute('value');
        return null;
    }

    // A Windows Media Player object (or a lone embed of its type) becomes an <audio> of its size.
    function replacePlayer(element) {
        const isObject = element.tagName === 'OBJECT';
        const embed = isObject ? element.querySelector('embed') : element;
        const url = (isObject && (paramOf(element, 'url') || paramOf(element, 'filename'))) ||
                    (embed && embed.getAttribute('src'));
        const audio = document.createElement('audio');
        audio.controls = true;
        audio.autoplay = true;
        const width = parseInt(element.getAttribute('width'), 10) || 360;
        const height = parseInt(element.getAttribute('height'), 10) || 64;
        audio.style.width = width + 'px';
        audio.style.height = height + 'px';
        audio.style.display = 'inline-block';
        const volume = parseInt(isObject ? paramOf(element, 'volume') : element.getAttribute('volume'), 10);
        audio.volume = Number.isFinite(volume) ? Math.min(Math.max(volume, 0), 100) / 100 : 1;
        if (element.id)
            audio.id = element.id;
        element.replaceWith(audio);
        watchMedia(audio);
        showLogo(audio);
        if (url)
            play(audio, url);
    }

    function hlsSourceOf(media) {
        const own = media.getAttribute('src');
        if (own && looksHls(absolute(own) || own, media.getAttribute('type')))
            return own;
        for (const source of media.querySelectorAll('source')) {
            const src = source.getAttribute('src');
            if (src && looksHls(absolute(src) || src, source.getAttribute('type')))
                return src;
        }
        return null;
    }

    function adaptMedia(media) {
        watchMedia(media);
        if (adapted.has(media))
            return;
        adapted.add(media);
        const source = hlsSourceOf(media);
        if (!source || media.canPlayType('application/vnd.apple.mpegurl'))
            return;
        const target = absolute(source);
        if (!target)
            return;
        // An element whose sources all failed waits for a new <source> child; a fresh copy
        // (same attributes, no sources) starts clean.
        const fresh = media.cloneNode(false);
        fresh.removeAttribute('src');
        adapted.add(fresh);
        media.replaceWith(fresh);
        playHls(fresh, target).then(ok => {
            fresh.dataset.kveltoState = ok ? 'playing' : 'failed';
        });
    }

    function adapt(root) {
        if (!root.querySelectorAll)
            return;
        const players = [];
        for (const element of root.querySelectorAll('object[type], embed[type]'))
            if (WMP_TYPES.includes(bareType(element.getAttribute('type'))) &&
                !(element.tagName === 'EMBED' && element.closest('object')))
                players.push(element);
        if (root.matches && root.matches('object[type], embed[type]') &&
            WMP_TYPES.includes(bareType(root.getAttribute('type'))))
            players.push(root);
        players.forEach(replacePlayer);
        for (const media of root.querySelectorAll('audio, video'))
            adaptMedia(media);
        if (root.matches && root.matches('audio, video'))
            adaptMedia(root);
    }

    // A stored TV channel names no size: a stream wider than the view is shown at the view's
    // width (keeping its shape) instead of behind scroll bars. Sizes a page gives stay.
    function fitUnsizedVideos() {
        const style = document.createElement('style');
        style.textContent = 'video:not([width]) { max-width: 100%; height: auto; }';
        (document.head || document.documentElement).appendChild(style);
    }

    function start() {
        pageStarted = true;
        fitUnsizedVideos();
        adapt(document);
        new MutationObserver(records => {
            for (const record of records)
                for (const node of record.addedNodes)
                    if (node.nodeType === Node.ELEMENT_NODE)
                        adapt(node);
        }).observe(document.documentElement, {childList: true, subtree: true});
    }

    if (document.readyState === 'loading')
        document.addEventListener('DOMContentLoaded', function onLoaded(event) {
            if (!event.isTrusted)
                return;
            document.removeEventListener('DOMContentLoaded', onLoaded);
            start();
        });
    else
        start();
})
