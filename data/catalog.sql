-- Kvelto's catalog: three catalogs and three favorites lists.
-- `scripts/run` turns this file into bdv.db in the working directory.
PRAGMA foreign_keys = OFF;
BEGIN TRANSACTION;

CREATE TABLE bdf (key INTEGER PRIMARY KEY AUTOINCREMENT, films TEXT(255), fhttp TEXT(2048));
CREATE TABLE bdtv (key INTEGER PRIMARY KEY AUTOINCREMENT, tv TEXT(255), http TEXT(2048));
CREATE TABLE radiolist (key INTEGER PRIMARY KEY AUTOINCREMENT, radio TEXT(255), radiolink TEXT(2048));
CREATE TABLE fbdf (key INTEGER PRIMARY KEY AUTOINCREMENT, films TEXT(255), http TEXT(2048));
CREATE TABLE fbdtv (key INTEGER PRIMARY KEY AUTOINCREMENT, tv TEXT(255), http TEXT(2048));
CREATE TABLE fbdr (key INTEGER PRIMARY KEY AUTOINCREMENT, radio TEXT(255), http TEXT(2048));

-- Videos: the address of a web page that carries the video's player. The film archive's
-- pages name their player in Open Graph and player-card tags; all of them are public-domain
-- or freely licensed films, asked for over https.
INSERT INTO bdf (films, fhttp) VALUES
  ('Ночь живых мертвецов (1968)', 'https://archive.org/details/night_of_the_living_dead'),
  ('Носферату. Симфония ужаса (1922)', 'https://archive.org/details/Nosferatu1922'),
  ('Генерал (1926)', 'https://archive.org/details/TheGeneral720p1926'),
  ('Big Buck Bunny', 'https://archive.org/details/BigBuckBunny_124'),
  ('Синтел', 'https://archive.org/details/Sintel');

-- Online TV: a ready HTML fragment that plays the channel: broadcasters' own public HLS
-- streams, a freely licensed film as plain MP4 and an HLS test stream.
INSERT INTO bdtv (tv, http) VALUES
  ('TRT World', '<video width="560" height="380" controls autoplay src="https://tv-trtworld.medya.trt.com.tr/master.m3u8"></video>'),
  ('Al Jazeera English', '<video width="560" height="380" controls autoplay src="https://live-hls-apps-aje-fa.getaj.net/AJE/index.m3u8"></video>'),
  ('DW News', '<video width="560" height="380" controls autoplay><source src="https://dwamdstream102.akamaized.net/hls/live/2015525/dwstream102/index.m3u8" type="application/x-mpegURL"></video>'),
  ('Слоны мечты', '<video width="560" height="380" controls autoplay src="https://archive.org/download/ElephantsDream/ed_1024_512kb.mp4"></video>'),
  ('Big Buck Bunny (HLS)', '<video width="560" height="380" controls autoplay src="https://test-streams.mux.dev/x36xhzz/x36xhzz.m3u8"></video>');

-- Radio: the station's stream address: a direct stream (MP3 or AAC), a PLS playlist that
-- names the streams (SomaFM Groove Salad), or an HLS playlist (BBC World Service, FIP).
INSERT INTO radiolist (radio, radiolink) VALUES
  ('Радио Рекорд', 'https://radiorecord.hostingradio.ru/rr_main96.aacp'),
  ('Европа Плюс', 'https://ep256.hostingradio.ru:8052/europaplus256.mp3'),
  ('Радио Маяк', 'https://icecast-vgtrk.cdnvideo.ru/mayakfm_mp3_192kbps'),
  ('Radio Paradise', 'https://stream.radioparadise.com/mp3-128'),
  ('SomaFM Groove Salad', 'https://somafm.com/groovesalad.pls'),
  ('SomaFM Drone Zone', 'https://ice2.somafm.com/dronezone-128-mp3'),
  ('BBC World Service', 'https://a.files.bbci.co.uk/ms6/live/3441A116-B12E-4D2F-ACA8-C1984642FA4B/audio/simulcast/hls/nonuk/pc_hd_abr_v2/ak/bbc_world_service.m3u8'),
  ('Radio Swiss Jazz', 'https://stream.srg-ssr.ch/srgssr/rsj/mp3/128'),
  ('Radio Swiss Classic', 'https://stream.srg-ssr.ch/srgssr/rsc_de/mp3/128'),
  ('FIP', 'https://stream.radiofrance.fr/fip/fip.m3u8?id=radiofrance'),
  ('KEXP Сиэтл', 'https://kexp-mp3-128.streamguys1.com/kexp128.mp3');

-- Favorites copy rows of their lists.
INSERT INTO fbdf (films, http) VALUES ('Генерал (1926)', 'https://archive.org/details/TheGeneral720p1926');
INSERT INTO fbdtv (tv, http) VALUES
  ('TRT World', '<video width="560" height="380" controls autoplay src="https://tv-trtworld.medya.trt.com.tr/master.m3u8"></video>');
INSERT INTO fbdr (radio, http) VALUES
  ('Radio Paradise', 'https://stream.radioparadise.com/mp3-128'),
  ('Радио Маяк', 'https://icecast-vgtrk.cdnvideo.ru/mayakfm_mp3_192kbps');

COMMIT;
