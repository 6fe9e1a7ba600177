#!/usr/bin/python3
"""Independent projection of stars for the simulator's tests.

Usage: project_stars.py YEAR MONTH DAY HOUR MINUTE SECOND LAT LON CENTRE_RA CENTRE_DEC FOV ROT K1 W H
Reads "ra_hours dec_deg [seconds]" lines on standard input and prints "x y" working pixels at that
many seconds after the start (default 0; nan when the star is behind the camera). Positions are
J2000.0 and are precessed to the date (IAU 1976, Lieske et al. 1977) before they are turned. The camera's axis is the altitude and azimuth of the centre at the
start instant; the picture's up points to the zenith before the rotation.
"""
import calendar
import sys

import numpy as np


def gmst_hours(unix_seconds):
    # Julian date from the Unix epoch; GMST from the IAU 1982 expression in seconds of time
    # (Aoki et al. 1982): GMST(0h UT) + 1.00273790935 * UT.
    jd = 2440587.5 + unix_seconds / 86400.0
    jd0 = np.floor(jd - 0.5) + 0.5
    ut_seconds = (jd - jd0) * 86400.0
    t = (jd0 - 2451545.0) / 36525.0
    g0 = 24110.54841 + 8640184.812866 * t + 0.093104 * t * t - 6.2e-6 * t ** 3
    return ((g0 + 1.00273790935 * ut_seconds) / 3600.0) % 24.0


def of_date(ra_h, dec_d, unix_seconds):
    # Mean place of date from J2000.0: IAU 1976 precession angles (Lieske et al. 1977), applied
    # as a rotation of the unit vector.
    t = (2440587.5 + unix_seconds / 86400.0 - 2451545.0) / 36525.0
    arcsec = np.radians(1.0 / 3600.0)
    zeta = (2306.2181 * t + 0.30188 * t * t + 0.017998 * t ** 3) * arcsec
    z = (2306.2181 * t + 1.09468 * t * t + 0.018203 * t ** 3) * arcsec
    theta = (2004.3109 * t - 0.42665 * t * t - 0.041833 * t ** 3) * arcsec
    a, d = np.radians(ra_h * 15.0), np.radians(dec_d)
    x = np.cos(d) * np.cos(a + zeta)
    y = np.cos(d) * np.sin(a + zeta)
    zz = np.sin(d)
    x2 = np.cos(theta) * x - np.sin(theta) * zz
    z2 = np.sin(theta) * x + np.cos(theta) * zz
    ra = (np.degrees(np.arctan2(y, x2) + z) / 15.0) % 24.0
    return ra, np.degrees(np.arctan2(z2, np.hypot(x2, y)))


def alt_az(ra_h, dec_d, lst_h, lat_d):
    h = np.radians((lst_h - ra_h) * 15.0)
    d = np.radians(dec_d)
    p = np.radians(lat_d)
    alt = np.arcsin(np.sin(p) * np.sin(d) + np.cos(p) * np.cos(d) * np.cos(h))
    az = np.arctan2(-np.cos(d) * np.sin(h), np.cos(p) * np.sin(d) - np.sin(p) * np.cos(d) * np.cos(h))
    return alt, az


def main():
    a = [float(v) for v in sys.argv[1:16]]
    year, month, day, hour, minute, second = (int(v) for v in a[:6])
    lat, lon, cra, cdec, fov, rot, k1, w, h = a[6:]
    unix = calendar.timegm((year, month, day, hour, minute, second, 0, 0, 0))
    lst = gmst_hours(unix) + lon / 15.0
    alt0, az0 = alt_az(*of_date(cra, cdec, unix), lst, lat)
    f = 0.5 * h / np.tan(np.radians(fov) / 2.0)
    cx, cy = (w - 1) / 2.0, (h - 1) / 2.0
    r = np.radians(rot)
    for line in sys.stdin:
        if not line.strip():
            continue
        words = [float(v) for v in line.split()]
        ra, dec = words[0], words[1]
        t = words[2] if len(words) > 2 else 0.0
        alt, az = alt_az(*of_date(ra, dec, unix + t), gmst_hours(unix + t) + lon / 15.0, lat)
        # Gnomonic projection about (alt0, az0) with azimuth in place of longitude.
        cosc = np.sin(alt0) * np.sin(alt) + np.cos(alt0) * np.cos(alt) * np.cos(az - az0)
        if cosc <= 0:
            print("nan nan")
            continue
        xi = np.cos(alt) * np.sin(az - az0) / cosc
        eta = (np.cos(alt0) * np.sin(alt) - np.sin(alt0) * np.cos(alt) * np.cos(az - az0)) / cosc
        scale = 1.0 + k1 * (xi * xi + eta * eta)
        xi, eta = xi * scale, eta * scale
        u = xi * np.cos(r) + eta * np.sin(r)
        v = -xi * np.sin(r) + eta * np.cos(r)
        print("%.6f %.6f" % (cx + f * u, cy - f * v))


if __name__ == "__main__":
    main()
